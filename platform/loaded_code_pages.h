#pragma once

#include <cstddef>

// Start-up reads much of every loaded library once: the symbol and relocation
// tables while linking, initialisers, code for the first windows. Those pages stay
// counted as the program's resident memory, though nothing uses them again. This
// gives back the pages of every loaded object's read-only segments (code and
// constants, never written, so always the same as the file): what is used again
// comes back from the page cache at its next use, the rest stays out.
// Returns the bytes given back; 0 where the system cannot do it.
std::size_t release_loaded_code_pages();

// The program's resident memory now, in bytes; 0 when unknown.
std::size_t resident_bytes();
