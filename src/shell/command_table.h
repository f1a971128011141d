// The application's commands by name, as the shell's command handler looks them up: each
// entry takes the request and answers it through its responder. Names match exactly
// (case and every byte). The command bridge registers its commands here.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "shell/ipc.h"

namespace tamsel::shell {

class CommandTable {
 public:
  using Command = std::function<void(Request& request)>;

  // A second entry under the same name replaces the first.
  void add(std::string name, Command command) { commands_.insert_or_assign(std::move(name), std::move(command)); }

  // Runs the command of `request.command` and gives true; false, with the request left
  // unanswered, for a name that is not registered.
  bool dispatch(Request& request) const {
    const auto it = commands_.find(request.command);
    if (it == commands_.end()) return false;
    it->second(request);
    return true;
  }

  InvokeHandler handler() const {
    return [this](Request& request) { return dispatch(request); };
  }

 private:
  std::map<std::string, Command, std::less<>> commands_;
};

}  // namespace tamsel::shell
