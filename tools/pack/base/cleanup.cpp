// The temporary output file, where a handler can remove it when the user
// interrupts the tool (Ctrl-C, a terminal closed, kill; on Windows the
// console control events). A POSIX signal handler may call nothing that
// allocates or locks, and a Windows console handler runs on a thread of its
// own while the main thread goes on writing: so the name lives in a fixed
// buffer, and one atomic state decides, once, who deals with the file.
#include <atomic>
#include <cstring>

#include "base/base.h"

namespace {

// Longest name kept: a Windows path of 32767 UTF-16 units takes at most
// three UTF-8 bytes each.
const size_t NAME_CAPACITY = 3 * 32767 + 1;

enum HeldState { NOTHING_HELD, HELD, TAKEN };

char heldName[TEMPORARY_SLOTS][NAME_CAPACITY];
std::atomic<int> heldState[TEMPORARY_SLOTS];

// The program the tool runs and waits for (a signer), 0 for none.
std::atomic<long> heldProgram(0);

static_assert(std::atomic<int>::is_always_lock_free, "a signal handler needs a lock-free state");
static_assert(std::atomic<long>::is_always_lock_free, "a signal handler needs a lock-free state");

}  // namespace

bool holdTemporary(const std::string& path, int slot) {
    if (path.size() >= NAME_CAPACITY || path.find('\0') != std::string::npos) {
        return false;
    }
    // No handler reads the buffer while nothing is held.
    heldState[slot].store(NOTHING_HELD);
    memcpy(heldName[slot], path.c_str(), path.size() + 1);
    heldState[slot].store(HELD);
    return true;
}

void releaseTemporary(int slot) {
    int expected = HELD;
    heldState[slot].compare_exchange_strong(expected, NOTHING_HELD);
}

bool removeHeldTemporary(bool (*removeFile)(const char* path), int slot) {
    int expected = HELD;
    if (!heldState[slot].compare_exchange_strong(expected, TAKEN)) {
        return false;
    }
    return removeFile(heldName[slot]);
}

void removeHeldTemporaries(bool (*removeFile)(const char* path)) {
    for (int slot = 0; slot < TEMPORARY_SLOTS; slot++) {
        removeHeldTemporary(removeFile, slot);
    }
}

void holdProgram(long id) { heldProgram.store(id); }

void releaseProgram() { heldProgram.store(0); }

long heldProgramId() { return heldProgram.load(); }
