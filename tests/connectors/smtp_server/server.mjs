// A real SMTP server on the loopback for the mail connector's tests. Takes its settings as one JSON
// argument, prints {"port": n} once it listens, and writes what it receives into `outDir`:
// <n>.eml (the message as received) and <n>.json (envelope and sign-in), plus auth-<n>.json for
// every sign-in attempt.
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { SMTPServer } from 'smtp-server';

const settings = JSON.parse(process.argv[2]);
// The test that started the server holds its input open: when the test ends, by a crash too, so does
// the server, and no test run waits on its output.
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
let messages = 0;
let attempts = 0;

const server = new SMTPServer({
  secure: Boolean(settings.implicitTls),
  key: readFileSync(settings.key),
  cert: readFileSync(settings.cert),
  hideSTARTTLS: Boolean(settings.hideStartTls),
  // Lets a client sign in without TLS, so a test can see that ours never tries.
  allowInsecureAuth: Boolean(settings.hideStartTls),
  authMethods: settings.authMethods,
  size: 20 * 1024 * 1024,
  logger: false,
  onAuth(auth, session, callback) {
    attempts += 1;
    writeFileSync(join(settings.outDir, `auth-${attempts}.json`),
                  JSON.stringify({ method: auth.method, username: auth.username, secure: session.secure }));
    if (auth.username === settings.username && auth.password === settings.password) {
      callback(null, { user: auth.username });
    } else {
      callback(new Error('Invalid username or password'));
    }
  },
  onRcptTo(address, session, callback) {
    if ((settings.rejectRecipients ?? []).includes(address.address)) {
      const refusal = new Error('Mailbox unavailable');
      refusal.responseCode = 550;
      callback(refusal);
    } else {
      callback();
    }
  },
  onData(stream, session, callback) {
    const chunks = [];
    stream.on('data', (chunk) => chunks.push(chunk));
    stream.on('end', () => {
      if (settings.dropAfterData) {
        for (const connection of server.connections) {
          if (connection.id === session.id) connection._socket.destroy();
        }
        return;
      }
      messages += 1;
      writeFileSync(join(settings.outDir, `${messages}.eml`), Buffer.concat(chunks));
      writeFileSync(join(settings.outDir, `${messages}.json`), JSON.stringify({
        mailFrom: session.envelope.mailFrom.address,
        rcptTo: session.envelope.rcptTo.map((recipient) => recipient.address),
        authMethod: attempts > 0 ? JSON.parse(readFileSync(join(settings.outDir, `auth-${attempts}.json`))).method : null,
      }));
      callback();
    });
  },
});

// A port already taken ends the server with the reason, so the test says why instead of waiting.
let listening = false;
server.on('error', (error) => {
  if (listening) return;
  process.stderr.write(`${error.message}\n`);
  process.exit(1);
});
// A port of the test's choice, for the real program, which only dials the three submission ports.
server.listen(settings.port ?? 0, '127.0.0.1', () => {
  listening = true;
  process.stdout.write(JSON.stringify({ port: server.server.address().port }) + '\n');
});
process.on('SIGTERM', () => server.close(() => process.exit(0)));
