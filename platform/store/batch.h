// Batch: the posts of one step as one transaction per table file.
//
//     {
//         kv::Batch batch;
//         for (const QString& word : words) { ... tix.post(); }
//     }   // committed here; rolled back if an exception ends the scope
//
// While a Batch lives on a thread, the first write to a table file (post, delete,
// emptying) through any handle of that thread begins a write transaction on the file,
// and every later write to it joins that transaction. Reads of a file the batch has
// not written yet share one snapshot of it, taken at the first read (cheaper than a
// snapshot per read); the first write moves on to the file as it is then. All handles of one table file
// in one process share one SQLite connection, so they see the batch's changes at
// once, and a handle may be closed and opened again inside the batch; other processes
// see nothing of it until the end of the scope. A table file written in a batch stays
// locked against other processes' writes until then (they wait, up to 5 seconds).
//
// At the end of the outermost scope each file's transaction commits, one after the
// other in the order the batch first wrote them: each file's part is all or nothing,
// but a crash between two commits leaves the first file's part without the second's.
// When one commit fails, the files not yet committed roll back and the destructor
// throws kv::Error. When an exception ends the scope, every file's
// transaction rolls back. Nested scopes join the outer one: only the outermost
// commits, and an inner scope ended by an exception makes the outer one roll back
// too (throwing kv::Error at its end if that exception was swallowed meanwhile).
//
// A failed post inside a batch leaves the table as it was; a lower-level failure
// (a full disk) in the middle of a post may leave part of it in the transaction,
// which the exception then rolls back with the rest.
#pragma once

#include <exception>

namespace kv {

namespace store_detail {
void enterKeepConnections();
void leaveKeepConnections(bool unwinding);
}  // namespace store_detail

class Batch {
public:
    Batch();
    // Commits or rolls back as above; throws kv::Error only when not unwinding.
    ~Batch() noexcept(false);
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

private:
    int uncaught_;
};

// KeepConnections: the SQLite connections the thread opens while it lives stay
// open until it ends, even when every handle on their table has been closed
// meanwhile. Closing the last handle of a table otherwise folds its write-ahead
// log back into the file, with a flush to disk; a long step that opens and
// closes the same tables for every document (an indexing run) pays that once
// instead of once per document. The handles' own locks come and go as before.
// Nested scopes join the outermost one. At the end of the outermost scope the
// appends still pending in the connections (connection.h) are merged; kv::Error
// when that fails, unless an exception ends the scope.
class KeepConnections {
public:
    KeepConnections() : uncaught_(std::uncaught_exceptions()) { store_detail::enterKeepConnections(); }
    ~KeepConnections() noexcept(false) {
        store_detail::leaveKeepConnections(std::uncaught_exceptions() > uncaught_);
    }
    KeepConnections(const KeepConnections&) = delete;
    KeepConnections& operator=(const KeepConnections&) = delete;

private:
    int uncaught_;
};

}  // namespace kv
