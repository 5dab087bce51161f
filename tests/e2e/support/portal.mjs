// The desktop portal stand-in (tests/shell/fake_settings_portal.cpp) on a private session bus.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { createInterface } from 'node:readline';

/** The first line a child process prints. */
async function firstLine(child) {
  const lines = createInterface({ input: child.stdout });
  const [line] = await Promise.race([
    once(lines, 'line'),
    once(child, 'exit').then(([code]) => Promise.reject(new Error(`${child.spawnfile} exited with ${code}`))),
  ]);
  lines.close();
  return line;
}

/**
 * A private session bus on which the portal states `colorScheme` and, when `chosenList` names a file,
 * answers the file chooser with the path that file holds; stopped by the returned function.
 */
export async function portalBus(colorScheme, chosenList) {
  const bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const address = await firstLine(bus);
  const portal = spawn(process.env.TALLYHOUR_FAKE_PORTAL, [String(colorScheme), ...(chosenList ? [chosenList] : [])], {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  try {
    assert.equal(await firstLine(portal), 'ready');
  } catch (error) {
    portal.kill();
    bus.kill();
    throw error;
  }
  return { address, stop: () => (portal.kill(), bus.kill()) };
}
