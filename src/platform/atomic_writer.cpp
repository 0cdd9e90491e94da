// The writer of a new file's contents: buffered in pieces, their checksum taken for the
// version the file will have, handed to the save (atomic_save.h).
#include <memory>
#include <utility>

#include "atomic_writer.h"

#include "atomic_save.h"
#include "text_reader.h"

namespace grocer {

AtomicFileWriter::AtomicFileWriter(std::string name, std::optional<FileVersion> expected)
    : name_(std::move(name)), save_(std::make_unique<Save>(name_, expected)) {}

AtomicFileWriter::~AtomicFileWriter() = default;

void AtomicFileWriter::Write(std::string_view text) {
  buffer_.append(text);
  if (buffer_.size() >= TextFileReader::PieceSize) FlushBuffer();
}

void AtomicFileWriter::FlushBuffer() {
  if (!save_->IsBusy()) save_->WriteContents(buffer_);
  buffer_.clear();  // a busy save writes nothing
}

SaveOutcome AtomicFileWriter::Commit() {
  if (save_->IsBusy()) return SaveOutcome::Busy;
  FlushBuffer();
  return save_->Finish();
}

FileVersion AtomicFileWriter::SavedVersion() const {
  return save_->SavedVersion();
}

}  // namespace grocer
