#include "shell/page_bridge.h"

#include "records/json_writer.h"

namespace tamsel::shell {

namespace {

constexpr std::string_view kBridge = R"js((() => {
  'use strict';
  const label = __LABEL__;
  const handlers = new Map();
  // Large answers come by script (the shell's README): each waits here for its call, or its
  // call for it.
  const arrived = new Map();
  const waiting = new Map();
  const answerOf = (id) => new Promise((resolve) => {
    if (arrived.has(id)) {
      resolve(arrived.get(id));
      arrived.delete(id);
    } else waiting.set(id, resolve);
  });
  const call = (command, args) => {
    const bytes = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
    return fetch('ipc://localhost/' + encodeURIComponent(command), {
      method: 'POST',
      headers: { 'Content-Type': bytes ? 'application/octet-stream' : 'application/json' },
      body: bytes ? args : JSON.stringify(args === undefined ? {} : args),
    }).then(async (response) => {
      let text = await response.text();
      if ((response.headers.get('Content-Type') || '').startsWith(__BY_SCRIPT__)) text = await answerOf(text);
      const value = text === '' ? null : JSON.parse(text);
      if (response.status === 200) return value;
      throw value;
    });
  };
  const shell = {
    label,
    paintsOnProcessor: __PROCESSOR__,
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
    __answer(id, text) {
      const resolve = waiting.get(id);
      if (resolve) {
        waiting.delete(id);
        resolve(text);
      } else arrived.set(id, text);
    },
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

std::string page_bridge_script(std::string_view label, bool report_paint, bool paints_on_processor) {
  std::string script(kBridge);
  std::string quoted;
  json::append_string(quoted, label);
  replace(script, "__LABEL__", quoted);
  replace(script, "__REPORT_PAINT__", report_paint ? "true" : "false");
  replace(script, "__PROCESSOR__", paints_on_processor ? "true" : "false");
  std::string by_script;
  json::append_string(by_script, kAnswerByScriptType);
  replace(script, "__BY_SCRIPT__", by_script);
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

std::string answer_delivery_script(std::string_view id, std::string_view json_text) {
  std::string script = "window.__TAMSEL_SHELL__ && window.__TAMSEL_SHELL__.__answer(";
  script.reserve(script.size() + id.size() + json_text.size() + json_text.size() / 4 + 16);
  json::append_string(script, id);
  script += ", ";
  json::append_string(script, json_text);
  script += ");";
  return script;
}

}  // namespace tamsel::shell
