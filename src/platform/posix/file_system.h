// What the POSIX host needs to know of the file system a file is on. linux_file_system.cpp tells
// it from the file system types of statfs; portable_file_system.cpp, for other systems, knows
// nothing and answers on the safe side.
#pragma once

namespace veskar::posix {

// File systems that may keep a write error until the data is flushed: network file systems,
// whose server sees the data late, and FUSE, whose daemon may. True where unknown.
bool ReportsWriteErrorsLate(int fd);

// Whether a lease on the file sees every open of it, as on a local file system. A network file
// system's lease sees only this machine's programs (and NFS and SMB give none at all without a
// delegation from the server); FUSE is counted with them. False where unknown.
bool LeasesSeeEveryOpen(int fd);

}  // namespace veskar::posix
