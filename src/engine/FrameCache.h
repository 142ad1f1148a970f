#pragma once
// Things made for a frame and kept while later frames still use them (a
// rendered text): an entry not looked up during a frame is let go at its end.
#include <map>
#include <utility>

namespace engine {

template <class Key, class Value>
class FrameCache {
public:
    // The entry for key, kept for this frame; null when there is none.
    Value* Find(const Key& key) {
        auto it = entries_.find(key);
        if (it == entries_.end()) return nullptr;
        it->second.used = true;
        return &it->second.value;
    }
    // A new entry for a key Find did not find, kept for this frame.
    Value& Add(const Key& key, Value value) {
        Entry& e = entries_[key];
        e = Entry{std::move(value), true};
        return e.value;
    }
    // Ends a frame: release(value) for each entry it did not use, which is then
    // dropped; the others wait to be used in the next frame.
    template <class Release>
    void EndFrame(Release release) {
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (!it->second.used) {
                release(it->second.value);
                it = entries_.erase(it);
            } else {
                it->second.used = false;
                ++it;
            }
        }
    }
    // Lets every entry go.
    template <class Release>
    void Clear(Release release) {
        for (auto& [key, entry] : entries_) release(entry.value);
        entries_.clear();
    }
    size_t size() const { return entries_.size(); }

private:
    struct Entry {
        Value value;
        bool used = false;
    };
    std::map<Key, Entry> entries_;
};

}  // namespace engine
