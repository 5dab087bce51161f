// Injected before any page script: the page's only way to the native side.
(() => {
  const handler = window.webkit.messageHandlers.tallyhour;
  const listeners = new Map();
  const channels = new Map();
  let nextChannel = 1;

  // Progress channels travel as `{__channel: id}`; the shell delivers messages in order.
  class Channel {
    constructor() {
      this.id = nextChannel++;
      this.onmessage = null;
      channels.set(this.id, this);
    }
    toJSON() {
      return { __channel: this.id };
    }
  }

  const invoke = (name, args) =>
    handler.postMessage(JSON.stringify({ name, args: args === undefined ? {} : args })).then((text) => {
      const reply = JSON.parse(text);
      if (reply.ok) return reply.value;
      throw reply.value;
    });

  // Several calls in one message: the replies come together, each `{ok, value}`, in the calls' order.
  const invokeAll = (calls) =>
    handler
      .postMessage(JSON.stringify({ batch: calls.map(({ name, args }) => ({ name, args: args === undefined ? {} : args })) }))
      .then((text) => JSON.parse(text));

  const on = (event, listener) => {
    if (!listeners.has(event)) listeners.set(event, new Set());
    listeners.get(event).add(listener);
    return () => listeners.get(event).delete(listener);
  };

  const emit = (event, payload) => {
    if (event === 'channel') {
      const channel = channels.get(payload.id);
      if (channel && channel.onmessage) channel.onmessage(payload.message);
      return;
    }
    for (const listener of listeners.get(event) || []) listener(payload);
  };

  Object.defineProperty(window, '__TALLYHOUR__', {
    value: Object.freeze({ invoke, invokeAll, on, Channel, boot: Object.freeze(__BOOT__), _emit: emit }),
  });
})();
