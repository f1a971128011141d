#include "shell/page_bridge.h"

#include "records/json_writer.h"

namespace tamsel::shell {

namespace {

constexpr std::string_view kBridge = R"js((() => {
  'use strict';
  const label = __LABEL__;
  const handlers = new Map();
  const call = (command, args) => {
    const bytes = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
    return fetch('ipc://localhost/' + encodeURIComponent(command), {
      method: 'POST',
      headers: { 'Content-Type': bytes ? 'application/octet-stream' : 'application/json' },
      body: bytes ? args : JSON.stringify(args === undefined ? {} : args),
    }).then(async (response) => {
      const text = await response.text();
      const value = text === '' ? null : JSON.parse(text);
      if (response.status === 200) return value;
      throw value;
    });
  };
  const shell = {
    label,
    invoke: call,
    async listen(event, handler) {
      const id = await call('plugin:event|listen', { event, handler: 0 });
      if (!handlers.has(event)) handlers.set(event, new Map());
      handlers.get(event).set(id, handler);
      return () => {
        const map = handlers.get(event);
        if (map) map.delete(id);
        return call('plugin:event|unlisten', { event, eventId: id }).catch(() => {});
      };
    },
    emit: (event, payload) => call('plugin:event|emit', { event, payload }),
    emitTo: (target, event, payload) => call('plugin:event|emit_to', { target, event, payload }),
    __deliver(event, payload) {
      const map = handlers.get(event);
      if (!map) return;
      for (const [id, handler] of [...map]) {
        try {
          handler({ event, id, payload });
        } catch (error) {
          console.error(error);
        }
      }
    },
  };
  Object.defineProperty(window, '__TAMSEL_SHELL__', { value: Object.freeze(shell) });
  if (__REPORT_PAINT__) {
    addEventListener('load', () =>
      requestAnimationFrame(() => requestAnimationFrame(() => call('__tamsel_painted').catch(() => {}))));
  }
})();)js";

void replace(std::string& text, std::string_view what, std::string_view with) {
  const std::size_t at = text.find(what);
  if (at != std::string::npos) text.replace(at, what.size(), with);
}

}  // namespace

std::string page_bridge_script(std::string_view label, bool report_paint) {
  std::string script(kBridge);
  std::string quoted;
  json::append_string(quoted, label);
  replace(script, "__LABEL__", quoted);
  replace(script, "__REPORT_PAINT__", report_paint ? "true" : "false");
  return script;
}

std::string event_delivery_script(std::string_view event, std::string_view payload) {
  std::string script = "window.__TAMSEL_SHELL__ && window.__TAMSEL_SHELL__.__deliver(";
  json::append_string(script, event);
  script += ", ";
  script += payload;
  script += ");";
  return script;
}

}  // namespace tamsel::shell
