// connection_bytes.cpp - How many bytes a TCP connection has received, as the kernel counts them.
//
// The kernel's own struct tcp_info has the byte count; the C library's (which libcups's headers
// bring in) stops before it, so this file includes the kernel's alone.
#include "connection_bytes.h"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>

// 'ConnectionBytesReceived()' - The kernel's count of the bytes received on a TCP socket.
std::optional<uint64_t> ConnectionBytesReceived(int fd) {
  tcp_info info{};
  socklen_t size = sizeof(info);
  if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
      size < offsetof(tcp_info, tcpi_bytes_received) + sizeof(info.tcpi_bytes_received))
    return std::nullopt;
  return info.tcpi_bytes_received;
}
