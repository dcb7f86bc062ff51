// admin_policy.h - Who may do what: anyone prints and follows their own jobs, only the
// administrator changes the printers and the server.
//
// PAPPL 1.3.1 lets every client on the loopback do everything, and believes the user name a
// client gives. The server's authorization callback decides instead, before PAPPL makes a job
// or changes anything. A client on the loopback is known by the kernel's socket table (the
// owner of its end of the connection); it is the administrator as root or as a member of the
// admin group. A client from the network (over TLS: PAPPL refuses the rest) is not known and
// may only print and ask. The callback is also where a job's track texts leave the request.
#pragma once

#include <pappl/pappl.h>
#include <sys/types.h>

#include <optional>
#include <string>

// The group whose members administer the server besides root ("" for none).
void SetAdminGroup(const std::string& group);

// The system's authorization callback.
http_status_t AuthorizeClient(pappl_client_t* client, const char* group, gid_t group_id, void*);

// The user owning the client's end of a loopback connection, from the kernel's socket table;
// nothing for a client from elsewhere.
std::optional<uid_t> LoopbackPeer(int fd);

// Lets only root (and the admin group) use the server's domain socket, which PAPPL makes
// writable for everyone and trusts with everything. Waits in the background until the socket
// is there; the path is the one PAPPL's main loop makes for the program name.
void GuardDomainSocket(const std::string& program_name);
