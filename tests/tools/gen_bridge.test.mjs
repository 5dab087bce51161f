// tools/gen-bridge.mjs over small source trees: the plugins' commands fragments are merged into the
// table of both sides, and a name declared twice fails naming both files.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const generator = resolve(dirname(fileURLToPath(import.meta.url)), '../../tools/gen-bridge.mjs');

const shellDeclaration = {
  types: { Item: { record: { id: 'string' } } },
  commands: { 'query.items': { thread: 'ui', args: {}, result: { array: 'Item' } } },
};
const sampleFragment = {
  plugin: 'tallyhour.sample',
  types: { Sample: { record: { item: 'Item', size: 'integer' } } },
  commands: { 'query.sample': { thread: 'ui', args: { name: 'string(100)', 'count?': 'integer' }, result: 'Sample' } },
};

// Runs the generator on a tree of the given files; gives its exit status, its complaint and what it wrote.
function generate(files) {
  const root = mkdtempSync(join(tmpdir(), 'gen-bridge-'));
  try {
    for (const [name, content] of Object.entries(files)) {
      mkdirSync(dirname(join(root, name)), { recursive: true });
      writeFileSync(join(root, name), JSON.stringify(content));
    }
    const out = join(root, 'out');
    const run = spawnSync(process.execPath, [generator, '--root', root, '--cpp', join(out, 'table.hpp'), '--plugin-headers', out, '--ts', join(out, 'generated.ts'), '--json', join(out, 'merged.json')], { encoding: 'utf8' });
    const read = (name) => readFileSync(join(out, name), 'utf8');
    return { status: run.status, stderr: run.stderr, outputs: run.status === 0 ? { cpp: read('table.hpp'), plugin: read('plugins/sample-plugin/commands.generated.hpp'), ts: read('generated.ts'), json: JSON.parse(read('merged.json')) } : null };
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
}

test("a fragment's commands join both sides, run by the plugin's own handlers", () => {
  const { status, stderr, outputs } = generate({ 'shell/bridge/commands.json': shellDeclaration, 'plugins/sample-plugin/commands.json': sampleFragment });
  assert.equal(status, 0, stderr);
  assert.deepEqual(Object.keys(outputs.json.commands), ['query.items', 'query.sample']);
  assert.deepEqual(Object.keys(outputs.json.types), ['Item', 'Sample']);
  assert.match(outputs.ts, /'query\.sample': \{ args: \{ name: string; count\?: number \}; result: Sample \};/);
  assert.match(outputs.ts, /export type Sample = \{ item: Item; size: number \};/);
  // The plugin's header holds its arguments and declares its handlers in its own namespace.
  assert.match(outputs.plugin, /namespace tallyhour::sample_plugin::commands \{/);
  assert.match(outputs.plugin, /struct QuerySample \{\n  static constexpr std::string_view commandName = "query.sample";\n  std::string name;\n  std::optional<std::int64_t> count;\n\};/);
  assert.match(outputs.plugin, /\[\[nodiscard\]\] Result<Json> handle\(PluginCommandContext& context, const QuerySample& command\);/);
  // The shell's table decodes into it and knows the plugin that answers.
  assert.match(outputs.cpp, /#include "plugins\/sample-plugin\/commands.generated.hpp"/);
  assert.match(outputs.cpp, /struct QuerySample : ::tallyhour::sample_plugin::commands::QuerySample \{\n  using Arguments = ::tallyhour::sample_plugin::commands::QuerySample;\n  static constexpr std::string_view pluginId = "tallyhour.sample";/);
  assert.match(outputs.cpp, /requiredMember\(args, commandName, "name", decoded.name, Shape::any, MaxLength\{100\}\)/);
  assert.match(outputs.cpp, /using All = List<\n    QueryItems,\n    QuerySample>;/);
});

test("a plugin's worker command gets only its arguments and the texts; its switch is checked on the UI thread", () => {
  const fragment = { ...sampleFragment, commands: { 'query.sample': { ...sampleFragment.commands['query.sample'], thread: 'worker' } } };
  const { status, stderr, outputs } = generate({ 'shell/bridge/commands.json': shellDeclaration, 'plugins/sample-plugin/commands.json': fragment });
  assert.equal(status, 0, stderr);
  assert.match(outputs.plugin, /\[\[nodiscard\]\] Result<Json> handle\(const I18n& i18n, const QuerySample& command\);/);
  assert.doesNotMatch(outputs.plugin, /PluginCommandContext& context, const QuerySample/);
  assert.match(outputs.cpp, /pluginId = "tallyhour.sample";\n  static constexpr bool onWorker = true;\n  static constexpr Thread thread = Thread::ui;/);
});

test('a name declared twice or a fragment the shell cannot run fails, naming the files', () => {
  const cases = [
    {
      files: { 'plugins/sample-plugin/commands.json': { ...sampleFragment, commands: { 'query.items': sampleFragment.commands['query.sample'] } } },
      error: 'gen-bridge: command query.items is declared twice: in shell/bridge/commands.json and in plugins/sample-plugin/commands.json',
    },
    {
      files: { 'plugins/sample-plugin/commands.json': sampleFragment, 'plugins/other/commands.json': { plugin: 'tallyhour.other', types: { Sample: { const: 1 } }, commands: {} } },
      error: 'gen-bridge: type Sample is declared twice: in plugins/other/commands.json and in plugins/sample-plugin/commands.json',
    },
    {
      files: { 'plugins/sample-plugin/commands.json': { ...sampleFragment, plugin: undefined } },
      error: 'gen-bridge: plugins/sample-plugin/commands.json: "plugin" names the id of the plugin that handles these commands',
    },
    {
      files: { 'plugins/sample-plugin/commands.json': { ...sampleFragment, commands: { 'query.sample': { ...sampleFragment.commands['query.sample'], thread: 'elsewhere' } } } },
      error: 'gen-bridge: plugins/sample-plugin/commands.json: query.sample must run on the "ui" or "worker" thread',
    },
    {
      files: { 'plugins/sample-plugin/commands.json': { ...sampleFragment, types: { Sample: { record: { item: 'Missing' } } } } },
      error: 'gen-bridge: plugins/sample-plugin/commands.json: Sample.item: unknown type Missing',
    },
    {
      files: { 'plugins/sample-plugin/commands.json': { ...sampleFragment, commands: { 'query_items': sampleFragment.commands['query.sample'] } } },
      error: 'gen-bridge: query_items (plugins/sample-plugin/commands.json) and query.items (shell/bridge/commands.json) both become the C++ struct QueryItems',
    },
  ];
  for (const { files, error } of cases) {
    const { status, stderr } = generate({ 'shell/bridge/commands.json': shellDeclaration, ...files });
    assert.equal(status, 1, error);
    assert.equal(stderr.trim(), error);
  }
});
