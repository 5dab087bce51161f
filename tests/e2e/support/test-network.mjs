// A network of the test's own for the real program, which knows only the system's resolver and
// trust store: the program runs in a private mount namespace whose /etc/hosts points the test's host
// names at the loopback and whose certificate bundle also holds an authority made for the test.
// Nothing of the program is switched for this; outside the namespace the machine is unchanged.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const systemHosts = '/etc/hosts';
const systemBundle = '/etc/ssl/certs/ca-certificates.crt';
const httpsServer = resolve(dirname(fileURLToPath(import.meta.url)), '../../connectors/https_server/server.mjs');

function openssl(folder, ...args) {
  execFileSync('openssl', args, { cwd: folder, stdio: ['ignore', 'ignore', 'pipe'] });
}

/**
 * An authority made for the test and a server certificate it issued for `hosts`. Gives the folder
 * and the PEM file names in it: `authority`, `key`, `cert`.
 */
export function makeTestCertificates(hosts) {
  const folder = mkdtempSync(join(tmpdir(), 'tallyhour-network-'));
  openssl(folder, 'req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes', '-days', '2',
    '-subj', '/CN=Tallyhour test authority', '-addext', 'basicConstraints=critical,CA:TRUE',
    '-addext', 'keyUsage=critical,keyCertSign,cRLSign', '-keyout', 'authority.key', '-out', 'authority.pem');
  openssl(folder, 'req', '-new', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes',
    '-subj', `/CN=${hosts[0]}`, '-keyout', 'key.pem', '-out', 'server.csr');
  writeFileSync(join(folder, 'server.ext'),
    `subjectAltName=${hosts.map((host) => `DNS:${host}`).join(',')}\nextendedKeyUsage=serverAuth\n`);
  openssl(folder, 'x509', '-req', '-in', 'server.csr', '-CA', 'authority.pem', '-CAkey', 'authority.key',
    '-CAcreateserial', '-days', '2', '-extfile', 'server.ext', '-out', 'cert.pem');
  return { folder, authority: join(folder, 'authority.pem'), key: join(folder, 'key.pem'), cert: join(folder, 'cert.pem') };
}

/**
 * The loopback HTTPS server of the connector tests (its routes: /echo, /redirect, /slow, /size…)
 * with the given certificate. Resolves to {port, stop}.
 */
export async function startTestHttpsServer({ key, cert }) {
  const server = spawn(process.execPath, [httpsServer, JSON.stringify({ key, cert })], {
    // Its input stays open while this process lives: the server ends with it.
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  process.once('exit', () => server.kill());
  const lines = createInterface({ input: server.stdout });
  const first = await new Promise((done, failed) => {
    lines.once('line', done);
    server.once('exit', (code) => failed(new Error(`the test HTTPS server stopped (${code})`)));
  });
  lines.close();
  const { port } = JSON.parse(first);
  return {
    port,
    stop: () => new Promise((done) => {
      if (server.exitCode !== null) return done();
      server.once('exit', done);
      server.kill();
    }),
  };
}

/**
 * The command and arguments that run `command` in the private namespace: `hosts` are the names that
 * lead to 127.0.0.1 there, `authority` a PEM file trusted beside the system's authorities. Gives
 * {command, args, cleanup}.
 */
export function inTestNetwork({ hosts, authority }, command, args) {
  const folder = mkdtempSync(join(tmpdir(), 'tallyhour-namespace-'));
  const hostsFile = join(folder, 'hosts');
  const bundleFile = join(folder, 'ca-certificates.crt');
  writeFileSync(hostsFile, `${readFileSync(systemHosts, 'utf8')}\n${hosts.map((host) => `127.0.0.1 ${host}`).join('\n')}\n`);
  writeFileSync(bundleFile, `${readFileSync(systemBundle, 'utf8')}\n${readFileSync(authority, 'utf8')}`);
  // Bind mounts in a namespace of its own vanish with the program; as another user than root the
  // namespace comes with a user namespace that maps that user to root inside.
  const script = 'mount --bind "$1" /etc/hosts && mount --bind "$2" "$3" && shift 3 && exec "$@"';
  const unshare = process.getuid() === 0 ? ['--mount'] : ['--mount', '--map-root-user'];
  return {
    command: 'unshare',
    args: [...unshare, '--propagation', 'private', 'sh', '-c', script, 'sh', hostsFile, bundleFile, systemBundle, command, ...args],
    cleanup: () => rmSync(folder, { recursive: true, force: true }),
  };
}
