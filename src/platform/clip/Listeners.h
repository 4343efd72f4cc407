#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace trackplay::platform {

// Handle returned by every add-listener call; pass it back to remove the listener again.
using ListenerId = unsigned;

ListenerId nextListenerId();

// An ordered list of handlers. Handlers may add or remove listeners (their own included) while they run:
// a call reaches the listeners present when it began that have not been removed since.
template <typename... Args>
class Listeners {
 public:
  using Handler = std::function<void(Args...)>;

  ListenerId add(Handler handler) {
    const ListenerId id = nextListenerId();
    entries.push_back({id, std::make_shared<Handler>(std::move(handler))});
    return id;
  }
  bool remove(ListenerId id) {
    const auto it = std::find_if(entries.begin(), entries.end(), [id](const Entry& e) { return e.id == id; });
    if (it == entries.end()) return false;
    entries.erase(it);
    return true;
  }
  void clear() { entries.clear(); }
  bool empty() const { return entries.empty(); }

  void call(Args... args) const {
    const std::vector<Entry> snapshot = entries;
    for (const Entry& e : snapshot) {
      if (contains(e.id)) (*e.handler)(args...);
    }
  }

 private:
  struct Entry {
    ListenerId id;
    std::shared_ptr<Handler> handler;
  };
  bool contains(ListenerId id) const {
    return std::any_of(entries.begin(), entries.end(), [id](const Entry& e) { return e.id == id; });
  }

  std::vector<Entry> entries;
};

}  // namespace trackplay::platform
