#include "platform/loaded_code_pages.h"

#include <QFile>

#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace {

struct Walk {
    std::uintptr_t page = 0;
    std::size_t released = 0;
};

// An object relocated inside its code has written into segments that look
// read-only: its pages differ from the file and must stay.
bool has_text_relocations(const dl_phdr_info* info)
{
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_DYNAMIC)
            continue;
        for (auto* entry = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + header.p_vaddr);
             entry->d_tag != DT_NULL; ++entry) {
            if (entry->d_tag == DT_TEXTREL || (entry->d_tag == DT_FLAGS && (entry->d_un.d_val & DF_TEXTREL)))
                return true;
        }
    }
    return false;
}

// Runs under the loader's lock, so no object is unmapped while its segments are given back.
int release_object(dl_phdr_info* info, std::size_t, void* data)
{
    auto& walk = *static_cast<Walk*>(data);
    if (info->dlpi_phdr == nullptr || has_text_relocations(info))
        return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        // A writable segment holds relocated pointers and data: never touched.
        if (header.p_type != PT_LOAD || (header.p_flags & PF_W) != 0)
            continue;
        const std::uintptr_t start = info->dlpi_addr + header.p_vaddr;
        const std::uintptr_t end = start + header.p_memsz;
        // Whole pages inside the segment only: a page it shares with a writable
        // neighbour is that neighbour's.
        const std::uintptr_t first = (start + walk.page - 1) & ~(walk.page - 1);
        const std::uintptr_t last = end & ~(walk.page - 1);
        if (last > first && madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) == 0)
            walk.released += last - first;
    }
    return 0;
}

} // namespace

std::size_t release_loaded_code_pages()
{
    Walk walk;
    const long page = sysconf(_SC_PAGESIZE);
    if (page <= 0)
        return 0;
    walk.page = static_cast<std::uintptr_t>(page);
    dl_iterate_phdr(&release_object, &walk);
    return walk.released;
}

std::size_t resident_bytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    const long page = sysconf(_SC_PAGESIZE);
    if (fields.size() < 2 || page <= 0)
        return 0;
    return static_cast<std::size_t>(fields[1].toULongLong()) * static_cast<std::size_t>(page);
}
