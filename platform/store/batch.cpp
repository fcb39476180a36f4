// Batch scopes over the thread's batch state in connection.cpp.
#include "platform/store/batch.h"

#include "platform/store/connection.h"

#include <exception>

namespace kv {

Batch::Batch() : uncaught_(std::uncaught_exceptions()) { store_detail::enterBatch(); }

Batch::~Batch() noexcept(false) {
    // A rollback throws nothing, so no second exception leaves while one unwinds.
    store_detail::leaveBatch(std::uncaught_exceptions() > uncaught_);
}

}  // namespace kv
