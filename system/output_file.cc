#include "system/output_file.h"

namespace dsktwin {

bool OutputFile::Open(const std::string& path, OutputError* why) {
  pending_.reset(Begin(path, why));
  return pending_ != nullptr;
}

bool OutputFile::OpenStandardOutput() {
  pending_.reset(BeginStandard());
  return pending_ != nullptr;
}

int OutputFile::fd() const { return Descriptor(pending_.get()); }

bool OutputFile::Holds(const FileId& file) const {
  return pending_ != nullptr && HoldsFile(pending_.get(), file);
}

bool OutputFile::Commit() {
  // Whether it is placed or not, what the run made goes once it is over.
  const std::unique_ptr<PendingOutput, DiscardPending> pending = std::move(pending_);
  return pending != nullptr && Place(pending.get());
}

}  // namespace dsktwin
