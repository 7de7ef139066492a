#include "core/export/export_file.h"

#include "core/record/buffered_file_stream.h"
#include "core/record/record_file_path.h"
#include "core/record/temporary_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace zentaro {

namespace {

// Exports are long sequential writes: a large buffer keeps the system calls few.
constexpr std::int32_t ExportBufferSize = 1 << 20;

}  // namespace

TExportFile::TExportFile(const std::string& path) : FPath(path)
{
    FTarget = ResolveWriteTarget(path);
    CheckReplaceable(FTarget, path);
    const std::filesystem::path target(FTarget);
    RemoveStaleTemporaries(target.has_parent_path() ? target.parent_path() : std::filesystem::path("."));
    FTemporary = std::make_unique<TLockedTemporary>(target, path);
    // Messages name the file the caller asked for, not the temporary.
    FStream = std::make_unique<TBufferedFileStream>(FTemporary->TakeHandle(), path);
    FStream->SetBufferMaxSize(ExportBufferSize);
}

TExportFile::~TExportFile()
{
    if (FCommitted)
        return;
    FStream.reset();
    ::unlink(FTemporary->Name().c_str());
}

void TExportFile::Write(std::string_view text) { FStream->WriteBuffer(text.data(), text.size()); }

void TExportFile::Commit()
{
    FStream->Close(true);
    if (::rename(FTemporary->Name().c_str(), FTarget.c_str()) != 0)
        throw EFileStreamError("Soubor \"" + FPath + "\" nelze uložit: " + std::strerror(errno));
    FCommitted = true;
}

}  // namespace zentaro
