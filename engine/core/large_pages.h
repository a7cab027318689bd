#pragma once
// The allocator's heap on large (2 MiB) pages. A busy step reads blocks, objects and tables
// spread over hundreds of megabytes of heap; with 4 KiB pages most of those reads also miss
// the processor's address cache. Where the system gives large pages only to memory that asks
// for them (transparent huge pages in "madvise" mode), the C library's allocator asks when
// its setting says so, and that setting is read once, as the program starts.
#include <optional>
#include <string>
#include <string_view>

namespace engine::large_pages {

// The allocator settings to start again with, or nothing when a restart would not change
// anything: `thp_mode` is the system's mode file as read ("always [madvise] never"),
// `tunables` the current setting (nullptr: none), `tried` whether this process was already
// started again for it.
std::optional<std::string> restart_tunables(std::string_view thp_mode, const char* tunables,
                                            bool tried);

// Starts the program again in place with its allocator asking for large pages, when that
// changes anything; returns when it does not (or the restart failed). Call it first in main.
void restart_if_useful(char** argv);

}  // namespace engine::large_pages
