// A real HTTPS server on the loopback for the HTTPS client's tests, on Node's own modules. Takes its
// settings ({key, cert}: PEM file paths) as one JSON argument and prints {"port": n, "silentPort": m}
// once both listen; the silent port accepts connections and never says a word.
//
//   /echo             the request as JSON: method, url, headers, body
//   /redirect         302 to another host
//   /slow             headers only after a minute
//   /size?bytes=n     n bytes, sent in chunks; with &declare its Content-Length first
//   /endless          bytes without end
//   /invalid-utf8     text with broken UTF-8 sequences
import { readFileSync } from 'node:fs';
import { createServer as createHttpsServer } from 'node:https';
import { createServer as createTcpServer } from 'node:net';

const settings = JSON.parse(process.argv[2]);
// The test that started the server holds its input open: when the test ends, by a crash too, so does
// the server, and no test run waits on its output.
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
const chunk = Buffer.alloc(16 * 1024, 'x');

function streamBytes(response, remaining) {
  while (remaining > 0) {
    const piece = remaining === Infinity ? chunk : chunk.subarray(0, Math.min(chunk.length, remaining));
    remaining -= piece.length;
    if (!response.write(piece)) {
      response.once('drain', () => streamBytes(response, remaining));
      return;
    }
  }
  response.end();
}

const routes = {
  '/echo': (request, response, body) => {
    response.writeHead(200, { 'Content-Type': 'application/json', 'X-Test-Server': 'yes' });
    response.end(JSON.stringify({ method: request.method, url: request.url, headers: request.headers, body }));
  },
  '/redirect': (request, response) => {
    response.writeHead(302, { Location: 'https://other.tallyhour.test/landing' });
    response.end('moved');
  },
  '/slow': (request, response) => {
    setTimeout(() => response.end('late'), 60_000);
  },
  '/size': (request, response, body, query) => {
    const bytes = Number(query.get('bytes'));
    response.writeHead(200, query.has('declare') ? { 'Content-Length': String(bytes) } : {});
    streamBytes(response, bytes);
  },
  '/endless': (request, response) => {
    response.writeHead(200);
    streamBytes(response, Infinity);
  },
  '/invalid-utf8': (request, response) => {
    response.writeHead(200, { 'Content-Type': 'text/plain; charset=utf-8' });
    response.end(Buffer.from([0x61, 0xff, 0x62, 0xc3, 0x28, 0xc3, 0xbc, 0xe2, 0x82]));
  },
};

const server = createHttpsServer({ key: readFileSync(settings.key), cert: readFileSync(settings.cert) },
  (request, response) => {
    const chunks = [];
    request.on('data', (data) => chunks.push(data));
    request.on('end', () => {
      const url = new URL(request.url, 'https://localhost');
      const route = routes[url.pathname];
      if (!route) {
        response.writeHead(404);
        response.end();
        return;
      }
      route(request, response, Buffer.concat(chunks).toString('utf8'), url.searchParams);
    });
  });
server.on('tlsClientError', () => {});

const silent = createTcpServer(() => {});

server.listen(0, '127.0.0.1', () => {
  silent.listen(0, '127.0.0.1', () => {
    process.stdout.write(JSON.stringify({ port: server.address().port, silentPort: silent.address().port }) + '\n');
  });
});
