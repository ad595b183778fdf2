#include "system/output_file.h"

namespace dsktwin {

bool OutputFile::Commit() {
  // Whether it is placed or not, what the run made goes once it is over.
  const std::unique_ptr<PendingOutput, DiscardPending> pending = std::move(pending_);
  return pending != nullptr && Place(pending.get());
}

}  // namespace dsktwin
