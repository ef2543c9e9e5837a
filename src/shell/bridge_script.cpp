#include "shell/bridge_script.h"

namespace pelk {

// Calls go out through the message handler as "<id> <json>": the id stands in front so that
// a call is answered even when the core cannot read its JSON. Replies and events come back in
// batches through __PELK_RECEIVE__: [0, id, ok, value], [1, event, payload], or
// [2, event, fields, lines] for a run of line events, each delivered with the payload
// {...fields, line}. Call ids carry a random prefix so a reply meant for an earlier load of
// the page matches nothing.
const char* bridge_script() {
  return R"JS((function () {
  "use strict";
  if (window.__PELK__) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.pelk;
  if (!handler) return;
  const session = Math.random().toString(36).slice(2) + Date.now().toString(36);
  let nextCall = 0;
  let nextListener = 0;
  const pending = new Map();
  const listeners = new Map();
  let listenersChanged = 0;

  function invoke(command, args) {
    return new Promise(function (resolve, reject) {
      const id = session + ":" + (++nextCall);
      pending.set(id, { resolve: resolve, reject: reject });
      try {
        handler.postMessage(id + " " + JSON.stringify({ command: String(command), args: args === undefined ? {} : args }));
      } catch (error) {
        pending.delete(id);
        reject(String(error && error.message ? error.message : error));
      }
    });
  }

  function listen(event, callback) {
    const name = String(event);
    const key = ++nextListener;
    if (!listeners.has(name)) listeners.set(name, new Map());
    listeners.get(name).set(key, callback);
    listenersChanged++;
    return Promise.resolve(function unlisten() {
      const forEvent = listeners.get(name);
      if (forEvent && forEvent.delete(key)) listenersChanged++;
    });
  }

  // Messages are delivered in the order they were sent. After an answer, the rest waits for
  // a task of its own, so that the code awaiting that answer runs before the events that
  // follow it (a drop's answer names the build its first events belong to).
  let inbox = [];
  let next = 0;
  let resumeScheduled = false;

  function deliver(message) {
    if (message[0] === 0) {
      const waiting = pending.get(message[1]);
      if (!waiting) return;
      pending.delete(message[1]);
      if (message[2]) waiting.resolve(message[3]);
      else waiting.reject(message[3]);
      return;
    }
    const event = message[1];
    const forEvent = listeners.get(event);
    if (!forEvent) return;
    if (message[0] === 1) {
      notify(Array.from(forEvent.values()), event, message[2]);
      return;
    }
    // Each line is an event of its own: the listeners are those of the moment it arrives.
    const fields = message[2];
    let callbacks = Array.from(forEvent.values());
    let seen = listenersChanged;
    for (const line of message[3]) {
      if (seen !== listenersChanged) {
        callbacks = Array.from(forEvent.values());
        seen = listenersChanged;
      }
      const payload = Object.assign({}, fields);
      payload.line = line;
      notify(callbacks, event, payload);
    }
  }

  function notify(callbacks, event, payload) {
    for (const callback of callbacks) {
      try {
        callback({ event: event, payload: payload });
      } catch (error) {
        console.error(error);
      }
    }
  }

  function drain() {
    resumeScheduled = false;
    while (next < inbox.length) {
      const message = inbox[next++];
      deliver(message);
      if (message[0] === 0 && next < inbox.length) {
        resumeScheduled = true;
        setTimeout(drain, 0);
        return;
      }
    }
    inbox = [];
    next = 0;
  }

  function receive(batch) {
    for (const message of batch) inbox.push(message);
    if (!resumeScheduled) drain();
  }

  Object.defineProperty(window, "__PELK_RECEIVE__", { value: receive });
  Object.defineProperty(window, "__PELK__", { value: Object.freeze({ invoke: invoke, listen: listen }) });
})();
)JS";
}

}  // namespace pelk
