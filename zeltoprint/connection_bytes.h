// connection_bytes.h - How many bytes a TCP connection has received, as the kernel counts them.
#pragma once

#include <cstdint>
#include <optional>

// The bytes the kernel has received on the socket since it was opened; nothing for a socket
// that is not TCP (a domain socket) or a kernel that does not count them.
std::optional<uint64_t> ConnectionBytesReceived(int fd);
