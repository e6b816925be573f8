// The advisory lock that keeps report sequences of different processes
// apart: tastractl writing a macro while tastra streams colours to the same
// board must not interleave their reports.
//
// One lock file per board (vendor and product id) in the user's runtime
// folder; the lock is an exclusive flock held for a whole sequence.
#pragma once

#include <cstdint>
#include <memory>

namespace hid {

class SequenceLock {
public:
    virtual ~SequenceLock() = default;
};

// Takes the lock of the board vid:pid. wait: block until it is free, else
// give up at once (null when another process holds it). A lock file that
// cannot be created (no runtime folder, hostile file in its place) gives a
// lock that holds nothing, so the link still works in one process.
[[nodiscard]] std::unique_ptr<SequenceLock> LockBoardSequence(uint16_t vendorId, uint16_t productId, bool wait);

}  // namespace hid
