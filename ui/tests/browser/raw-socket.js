// A bare WebSocket client for the bridge, as a script outside the browser
// speaks it: each message goes out as one frame (a browser splits large ones).
import { randomBytes } from 'node:crypto';
import { connect } from 'node:net';

// Opens /bridge of the window `label`; resolves with {send(text), next(),
// close()} once the upgrade is done. next() resolves with the next message,
// parsed, or with {closed: code} once the program closed the socket.
export function openBridgeSocket(app, label) {
  const { hostname, port } = new URL(app.origin);
  const socket = connect(Number(port), hostname);
  let buffer = Buffer.alloc(0);
  let upgraded = false;
  const messages = [];
  const waiting = [];
  const deliver = (message) => (waiting.length ? waiting.shift()(message) : messages.push(message));
  let closed = null;
  const close = (code) => {
    if (closed) return;
    closed = { closed: code };
    deliver(closed);
  };

  const readFrames = () => {
    while (buffer.length >= 2) {
      const opcode = buffer[0] & 0x0f;
      let length = buffer[1] & 0x7f;
      let offset = 2;
      if (length === 126) {
        if (buffer.length < 4) return;
        length = buffer.readUInt16BE(2);
        offset = 4;
      } else if (length === 127) {
        if (buffer.length < 10) return;
        length = Number(buffer.readBigUInt64BE(2));
        offset = 10;
      }
      if (buffer.length < offset + length) return;
      const payload = buffer.subarray(offset, offset + length);
      buffer = buffer.subarray(offset + length);
      if (opcode === 0x1) deliver(JSON.parse(payload.toString('utf8')));
      else if (opcode === 0x8) close(payload.length >= 2 ? payload.readUInt16BE(0) : 1005);
    }
  };

  return new Promise((resolve, reject) => {
    socket.on('error', (error) => (upgraded ? close(1006) : reject(error)));
    socket.on('close', () => close(1006));
    socket.on('connect', () => {
      socket.write(
        `GET /bridge?label=${label}&token=${app.token} HTTP/1.1\r\n` +
          `Host: ${hostname}:${port}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n` +
          `Sec-WebSocket-Key: ${randomBytes(16).toString('base64')}\r\nSec-WebSocket-Version: 13\r\n\r\n`,
      );
    });
    socket.on('data', (chunk) => {
      buffer = Buffer.concat([buffer, chunk]);
      if (!upgraded) {
        const end = buffer.indexOf('\r\n\r\n');
        if (end < 0) return;
        const head = buffer.subarray(0, end).toString();
        buffer = buffer.subarray(end + 4);
        if (!/^HTTP\/1\.1 101 /.test(head)) return reject(new Error(head.split('\r\n')[0]));
        upgraded = true;
        resolve({
          // One masked frame: text (a string), or binary (a Buffer).
          send(message) {
            const payload = typeof message === 'string' ? Buffer.from(message) : message;
            const mask = randomBytes(4);
            let head;
            if (payload.length < 126) {
              head = Buffer.from([0, 0x80 | payload.length]);
            } else if (payload.length < 65536) {
              head = Buffer.alloc(4);
              head.writeUInt16BE(payload.length, 2);
              head[1] = 0x80 | 126;
            } else {
              head = Buffer.alloc(10);
              head.writeBigUInt64BE(BigInt(payload.length), 2);
              head[1] = 0x80 | 127;
            }
            head[0] = 0x80 | (typeof message === 'string' ? 0x1 : 0x2);
            const masked = Buffer.alloc(payload.length);
            for (let i = 0; i < payload.length; i++) masked[i] = payload[i] ^ mask[i & 3];
            socket.write(Buffer.concat([head, mask, masked]));
          },
          next: () => new Promise((take) => (messages.length ? take(messages.shift()) : waiting.push(take))),
          close: () => socket.destroy(),
        });
      }
      readFrames();
    });
  });
}
