// The pool of control blocks behind the handles of the file API, and the checks that every use of a handle passes.
#pragma once

#include <functional>
#include <memory>

#include "fs/volume/control_block.h"
#include "fs/volume/path_resolver.h"

namespace fs {

enum class HandleKind { File, Directory, Any };

// Creates the locks of the pool. Until then no handle can be opened.
void startHandlePool();

using Opener = std::function<std::unique_ptr<OpenObject>(PathOwner&, const Place&)>;

// Binds a free block to what the opener makes of the path. Null, with errno, on failure.
[[nodiscard]] file_FS* openHandle(const char* path, Resolve resolve, Access access, const Opener& opener);

// Runs the action with the block and its volume locked. A failure marks the block: 0, or -1 with errno.
int useHandle(file_FS* file, HandleKind kind, Access access, const std::function<void(OpenObject&)>& action);

// Returns the block to the pool whatever happens: 0, or -1 (with errno, unless it was closed already).
int closeHandle(file_FS* file, HandleKind kind);

[[nodiscard]] bool isPoolBlock(const file_FS* file);

}  // namespace fs
