// Pieces shared by the fakes of the neighbouring services.
//
// ScriptedAnswers: the answers a fake dialog gives, taken from a queue in order. A dialog run
// with the queue empty is counted as unscripted and answers what Cancel would, so a test that
// forgot a dialog fails on its count instead of hanging or guessing.
//
// Placeholder<T>(): stands in for an object of a class the fakes only pass along by address (the
// project document, an event, a table); it is never read through.
//
// Journal: one readable line per call, shared by several fakes, for tests that check the order
// in which a caller reaches different neighbours ("list: AddRecord", "session 7: OnRecordAdded").
#pragma once

#include <cstddef>
#include <new>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace fakes {

template <typename T>
class ScriptedAnswers {
public:
    void Push(T answer) { answers_.push_back(std::move(answer)); }

    // The next scripted answer, or cancelAnswer (counted as unscripted) when none is left.
    T Next(T cancelAnswer) {
        if (answers_.empty()) {
            ++unscripted_;
            return cancelAnswer;
        }
        T answer = std::move(answers_.front());
        answers_.pop_front();
        return answer;
    }

    size_t Remaining() const { return answers_.size(); }
    int Unscripted() const { return unscripted_; }

private:
    std::deque<T> answers_;
    int unscripted_ = 0;
};

using Journal = std::vector<std::string>;

// One stand-in object of T per type, for tests that hand an address along and check that it
// arrived. Never read or written through.
template <typename T>
T& Placeholder() {
    alignas(std::max_align_t) static unsigned char storage[256];
    return *reinterpret_cast<T*>(storage);
}

inline void Note(Journal* journal, std::string line) {
    if (journal != nullptr) {
        journal->push_back(std::move(line));
    }
}

}  // namespace fakes
