#!/usr/bin/env node
// Generates both sides of the command bridge from shell/bridge/commands.json and the commands
// fragment of every plugin, plugins/<folder>/commands.json (same format, plus `plugin`, the id of
// the plugin whose handlers run its commands):
//   --cpp <file>              C++ argument structs, their decoders, the command table and the reply writers
//   --plugin-headers <dir>    per fragment, <dir>/plugins/<folder>/commands.generated.hpp: the plugin's
//                             argument structs and the declarations of the handlers it defines
//   --ts <file>               TypeScript types of every command's arguments and result
//   --json <file>             the merged declaration, for the tests that check replies against it
//   --root <dir>              the source tree to read (default: the one this script is in)
import { existsSync, readFileSync, readdirSync, writeFileSync, mkdirSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const argv = process.argv.slice(2);
const options = [];
let root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
for (let i = 0; i < argv.length; i += 2) {
  const [flag, value] = [argv[i], argv[i + 1]];
  if (!['--cpp', '--plugin-headers', '--ts', '--json', '--root'].includes(flag) || value === undefined)
    fail(`unknown option ${flag}`);
  if (flag === '--root') root = resolve(value);
  else options.push([flag, resolve(value)]);
}

function fail(message) {
  process.stderr.write(`gen-bridge: ${message}\n`);
  process.exit(1);
}

function readDeclaration(file) {
  try {
    return JSON.parse(readFileSync(resolve(root, file), 'utf8'));
  } catch (error) {
    fail(`${file}: ${error.message}`);
  }
}

// The root file, then the plugins' fragments by folder name. A command or type name is declared
// once in all of them together; a second declaration names both files.
const rootFile = 'shell/bridge/commands.json';
const pluginsDir = resolve(root, 'plugins');
const fragments = (existsSync(pluginsDir) ? readdirSync(pluginsDir, { withFileTypes: true }) : [])
  .filter((entry) => entry.isDirectory() && existsSync(resolve(pluginsDir, entry.name, 'commands.json')))
  .map((entry) => entry.name)
  .sort()
  .map((folder) => ({ folder, file: `plugins/${folder}/commands.json` }));

const declaration = { types: {}, commands: {} };
const declaredIn = { types: {}, commands: {} };
// The plugins with a fragment, {id, folder, file, namespace}, and the plugin of each of their commands.
const plugins = [];
const pluginOf = {};

function merge(file, content, plugin) {
  for (const part of ['types', 'commands']) {
    for (const [name, value] of Object.entries(content[part] ?? {})) {
      const kind = part === 'types' ? 'type' : 'command';
      if (name in declaration[part]) fail(`${kind} ${name} is declared twice: in ${declaredIn[part][name]} and in ${file}`);
      declaration[part][name] = value;
      declaredIn[part][name] = file;
      if (plugin && part === 'commands') pluginOf[name] = plugin;
    }
  }
}

merge(rootFile, readDeclaration(rootFile), null);
for (const { folder, file } of fragments) {
  const content = readDeclaration(file);
  if (typeof content.plugin !== 'string' || !/^[a-z][\w.-]*$/i.test(content.plugin))
    fail(`${file}: "plugin" names the id of the plugin that handles these commands`);
  if (!/^[a-z][\w-]*$/i.test(folder)) fail(`${file}: a plugin folder is a letter followed by letters, digits, - or _`);
  // The plugin's C++ namespace: its folder, with a hyphen as an underscore.
  const plugin = { id: content.plugin, folder, file, namespace: folder.replaceAll('-', '_') };
  plugins.push(plugin);
  for (const [name, command] of Object.entries(content.commands ?? {})) {
    // Plugin code runs on the user-interface thread, beside the registry it reaches through. A
    // worker command reads nothing of the workspace: its handler gets its arguments and the texts
    // only, and runs on a worker once the plugin's switch was checked on the user-interface thread.
    if (command.thread !== 'ui' && command.thread !== 'worker')
      fail(`${file}: ${name} must run on the "ui" or "worker" thread`);
  }
  for (const [name, type] of Object.entries(content.types ?? {})) {
    if (typeof type === 'object' && type.writer) fail(`${file}: ${name}: reply writers are for the shell's own replies`);
  }
  merge(file, content, plugin);
}

// Argument types and how each side holds them. `object` is a JSON object, checked by the decoder;
// `time` is a number of milliseconds, held whole. Types that can carry text name the most
// characters each of their texts may have, `string(200)`, and must: the limit is what keeps a
// pasted megabyte away from the handlers.
const argumentTypes = {
  string: { cpp: 'std::string', ts: 'string', shape: 'any', text: true },
  number: { cpp: 'double', ts: 'number', shape: 'any' },
  integer: { cpp: 'std::int64_t', ts: 'number', shape: 'any' },
  time: { cpp: 'std::int64_t', ts: 'number', shape: 'time' },
  boolean: { cpp: 'bool', ts: 'boolean', shape: 'any' },
  json: { cpp: 'Json', ts: 'unknown', shape: 'any', text: true },
  object: { cpp: 'Json', ts: 'Record<string, unknown>', shape: 'object', text: true },
};

// Result types: these names, a named type of `types`, or one of the forms
// {record: {key: T, "key?": T}}, {enum: [...]}, {array: T}, {nullable: T}, {const: value}.
const primitiveResults = { string: 'string', number: 'number', integer: 'number', boolean: 'boolean', null: 'null', json: 'unknown' };
const forms = ['record', 'enum', 'array', 'nullable', 'const'];

function formOf(type, where) {
  if (typeof type === 'string') {
    if (type in primitiveResults) return 'primitive';
    if (type in declaration.types) return 'named';
    throw new Error(`${where}: unknown type ${type}`);
  }
  const form = forms.find((name) => name in type);
  if (!form) throw new Error(`${where}: a type must be one of ${forms.join(', ')}: ${JSON.stringify(type)}`);
  return form;
}

function fieldsOf(record) {
  return Object.entries(record).map(([rawKey, type]) => {
    const optional = rawKey.endsWith('?');
    return { key: optional ? rawKey.slice(0, -1) : rawKey, type, optional };
  });
}

// Walks every type once so a typo fails the build, not the first caller.
function check(type, where) {
  const form = formOf(type, where);
  if (form === 'record') for (const field of fieldsOf(type.record)) check(field.type, `${where}.${field.key}`);
  if (form === 'enum' && !(Array.isArray(type.enum) && type.enum.every((value) => typeof value === 'string')))
    throw new Error(`${where}: an enum lists strings`);
  if (form === 'array') check(type.array, `${where}[]`);
  if (form === 'nullable') check(type.nullable, where);
  if (typeof type === 'object' && 'writer' in type && form !== 'record') throw new Error(`${where}: only records have writers`);
}

function argumentsOf(name, command) {
  return Object.entries(command.args).map(([rawKey, declared]) => {
    const [, type, maxLength] = /^(\w+)(?:\((\d+)\))?$/.exec(declared) ?? [];
    if (!(type in argumentTypes)) throw new Error(`${name}: unknown argument type ${declared}`);
    if (Boolean(argumentTypes[type].text) !== (maxLength !== undefined))
      throw new Error(`${name}.${rawKey}: ${argumentTypes[type].text ? 'a text needs' : 'only texts have'} a maximum length`);
    const optional = rawKey.endsWith('?');
    return { key: optional ? rawKey.slice(0, -1) : rawKey, type, optional, maxLength };
  });
}

// `core.addProject` → `CoreAddProject`; `backup_list` → `BackupList`
function structName(name) {
  return name
    .split(/[._]/)
    .map((part) => part[0].toUpperCase() + part.slice(1))
    .join('');
}

try {
  for (const [name, type] of Object.entries(declaration.types)) check(type, `${declaredIn.types[name]}: ${name}`);
  const structs = {};
  for (const [name, command] of Object.entries(declaration.commands)) {
    argumentsOf(`${declaredIn.commands[name]}: ${name}`, command);
    check(command.result, `${declaredIn.commands[name]}: ${name}`);
    const struct = structName(name);
    if (struct in structs) throw new Error(`${name} (${declaredIn.commands[name]}) and ${structs[struct]} both become the C++ struct ${struct}`);
    structs[struct] = `${name} (${declaredIn.commands[name]})`;
  }
} catch (error) {
  fail(error.message);
}

function writeIfChanged(file, text) {
  mkdirSync(dirname(file), { recursive: true });
  let old = null;
  try {
    old = readFileSync(file, 'utf8');
  } catch {}
  if (old !== text) writeFileSync(file, text);
}

// ---- TypeScript

function tsLiteral(value) {
  return typeof value === 'string' ? `'${value}'` : JSON.stringify(value);
}

function tsType(type) {
  switch (formOf(type, 'type')) {
    case 'primitive':
      return primitiveResults[type];
    case 'named':
      return type;
    case 'record': {
      const fields = fieldsOf(type.record).map((field) => `${field.key}${field.optional ? '?' : ''}: ${tsType(field.type)}`);
      return `{ ${fields.join('; ')} }`;
    }
    case 'enum':
      return type.enum.map(tsLiteral).join(' | ');
    case 'array': {
      const element = tsType(type.array);
      return ['enum', 'nullable'].includes(formOf(type.array, 'type')) ? `(${element})[]` : `${element}[]`;
    }
    case 'nullable':
      return `${tsType(type.nullable)} | null`;
    case 'const':
      return tsLiteral(type.const);
  }
}

function ts() {
  const out = [];
  out.push(`// Generated from ${rootFile} and the plugins' commands fragments by tools/gen-bridge.mjs; do not edit.\n`);
  for (const [name, type] of Object.entries(declaration.types)) out.push(`export type ${name} = ${tsType(type)};`);
  out.push('\nexport interface Commands {');
  for (const [name, command] of Object.entries(declaration.commands)) {
    const args = argumentsOf(name, command)
      .map((arg) => `${arg.key}${arg.optional ? '?' : ''}: ${argumentTypes[arg.type].ts}`)
      .join('; ');
    out.push(`  '${name}': { args: {${args ? ` ${args} ` : ''}}; result: ${tsType(command.result)} };`);
  }
  out.push('}');
  out.push('\nexport type CommandName = keyof Commands;');
  out.push("export type ArgsOf<K extends CommandName> = Commands[K]['args'];");
  out.push("export type ResultOf<K extends CommandName> = Commands[K]['result'];");
  return out.join('\n') + '\n';
}

// ---- C++

const cppPlain = { string: 'std::string', number: 'double', integer: 'std::int64_t', boolean: 'bool' };

function capitalised(key) {
  return key[0].toUpperCase() + key.slice(1);
}

// A writer's member: a plain value, an enum of its own, a nullable plain value or a list of them.
// Anything else (nested records, named types) is written by the core and checked by the tests.
function member(recordName, field) {
  const where = `${recordName}.${field.key}`;
  const { type } = field;
  const nullable = typeof type === 'object' && 'nullable' in type;
  const inner = nullable ? type.nullable : type;
  let cpp;
  let enumValues = null;
  if (typeof inner === 'string' && inner in cppPlain) cpp = cppPlain[inner];
  else if (typeof inner === 'object' && 'enum' in inner) {
    cpp = capitalised(field.key);
    enumValues = inner.enum;
  } else if (typeof inner === 'object' && 'array' in inner && inner.array in cppPlain && !nullable)
    cpp = `std::vector<${cppPlain[inner.array]}>`;
  else if (typeof inner === 'object' && 'const' in inner && !nullable && !field.optional)
    return { key: field.key, constant: inner.const };
  else throw new Error(`${where}: a writer's fields are plain values, enums or lists of plain values`);
  return {
    key: field.key,
    // An optional field may be left out; every other member must be named where the reply is built.
    cpp: field.optional ? `std::optional<${cpp}>` : nullable ? `Required<std::optional<${cpp}>>` : `Required<${cpp}>`,
    enumValues,
    nullable,
    optional: field.optional,
  };
}

function writer(name, type) {
  const members = fieldsOf(type.record).map((field) => member(name, field));
  const out = [];
  out.push(`struct ${name} {`);
  for (const m of members.filter((m) => m.enumValues)) {
    out.push(`  enum class ${capitalised(m.key)} { ${m.enumValues.join(', ')} };`);
  }
  for (const m of members.filter((m) => !('constant' in m))) out.push(`  ${m.cpp} ${m.key};`);
  out.push('};\n');
  const used = members.some((m) => !('constant' in m));
  out.push(`inline Json toJson(${used ? '' : '[[maybe_unused]] '}const ${name}& reply)`);
  out.push('{');
  out.push('  Json json = Json::object();');
  for (const m of members) {
    if ('constant' in m) {
      out.push(`  json["${m.key}"] = ${JSON.stringify(m.constant)};`);
      continue;
    }
    const value = (held) =>
      m.enumValues ? `detail::enumName(${held}, std::array{${m.enumValues.map((v) => `"${v}"`).join(', ')}})` : held;
    if (m.optional) {
      out.push(`  if (reply.${m.key})`);
      out.push(`    json["${m.key}"] = ${value(`*reply.${m.key}`)};`);
    } else if (m.nullable) {
      out.push(`  json["${m.key}"] = reply.${m.key}.value ? Json(${value(`*reply.${m.key}.value`)}) : Json(nullptr);`);
    } else {
      out.push(`  json["${m.key}"] = ${value(`reply.${m.key}.value`)};`);
    }
  }
  out.push('  return json;');
  out.push('}\n');
  return out.join('\n');
}

function cpp() {
  const out = [];
  out.push(`// Generated from ${rootFile} and the plugins' commands fragments by tools/gen-bridge.mjs; do not edit.`);
  out.push('#pragma once\n');
  out.push('#include "shell/bridge/decode.hpp"');
  for (const { folder } of fragments) out.push(`#include "plugins/${folder}/commands.generated.hpp"`);
  out.push('\n#include <array>\n#include <concepts>\n#include <cstddef>\n#include <cstdint>\n#include <optional>\n#include <string>\n#include <string_view>\n#include <utility>\n#include <vector>\n');
  out.push('namespace tallyhour::shell::commands {\n');
  out.push("// A command a plugin declares in its commands fragment: its arguments are the plugin's struct, and");
  out.push("// the plugin's own `handle` runs it while the plugin is on.");
  out.push('template <class T> concept PluginCommand = requires {');
  out.push('  typename T::Arguments;');
  out.push('  { T::pluginId } -> std::convertible_to<std::string_view>;');
  out.push('};\n');
  out.push("// A plugin command whose handler runs on a worker, given only its arguments and the texts.");
  out.push('template <class T> concept PluginWorkerCommand = PluginCommand<T> && T::onWorker;\n');
  const names = Object.keys(declaration.commands);
  for (const name of names) {
    const command = declaration.commands[name];
    const struct = structName(name);
    const args = argumentsOf(name, command);
    const plugin = pluginOf[name];
    if (plugin) {
      const base = `::tallyhour::${plugin.namespace}::commands::${struct}`;
      out.push(`struct ${struct} : ${base} {`);
      out.push(`  using Arguments = ${base};`);
      out.push(`  static constexpr std::string_view pluginId = "${plugin.id}";`);
      // The switch is checked on the user-interface thread; the shell hands the work on from there.
      out.push(`  static constexpr bool onWorker = ${command.thread === 'worker'};`);
    } else {
      out.push(`struct ${struct} {`);
      out.push(`  static constexpr std::string_view commandName = "${name}";`);
    }
    out.push(`  static constexpr Thread thread = Thread::${plugin ? 'ui' : command.thread};`);
    for (const arg of plugin ? [] : args) {
      const type = argumentTypes[arg.type].cpp;
      out.push(`  ${arg.optional ? `std::optional<${type}>` : type} ${arg.key};`);
    }
    out.push('');
    out.push(`  static DecodeResult<${struct}> decode([[maybe_unused]] const Json& args)`);
    out.push('  {');
    out.push(`    ${struct} decoded;`);
    for (const arg of args) {
      const fn = arg.optional ? 'optionalMember' : 'requiredMember';
      const { shape: kind } = argumentTypes[arg.type];
      const limit = arg.maxLength === undefined ? '' : `, MaxLength{${arg.maxLength}}`;
      const shape = kind !== 'any' ? `, Shape::${kind}` : limit ? ', Shape::any' : '';
      out.push(
        `    if (auto error = ${fn}(args, commandName, "${arg.key}", decoded.${arg.key}${shape}${limit})) return std::unexpected(*error);`,
      );
    }
    out.push('    return decoded;');
    out.push('  }');
    out.push('};\n');
  }
  out.push('// Every command, for the dispatch table.');
  out.push('template <template <class...> class List> using All = List<');
  out.push(names.map((name) => `    ${structName(name)}`).join(',\n') + '>;');
  out.push('\n} // namespace tallyhour::shell::commands\n');

  // Records marked `"writer": true` are written by the shell through these structs, so a reply
  // cannot leave out, add or misspell a field: a missing member is a compile error.
  out.push('namespace tallyhour::shell::replies {\n');
  out.push('using tallyhour::Json;\n');
  out.push('// A member every initialiser must name: it has no default, so leaving it out does not compile.');
  out.push('template <class T> struct Required {');
  out.push('  template <class U>');
  out.push('    requires std::convertible_to<U, T>');
  // Only values convertible to the member qualify, so copying or moving a Required never lands here.
  out.push('  Required(U&& given) : value(std::forward<U>(given)) // NOLINT(bugprone-forwarding-reference-overload)');
  out.push('  {');
  out.push('  }');
  out.push('  T value;');
  out.push('};\n');
  out.push('namespace detail {');
  out.push('template <class Enum, std::size_t N> const char* enumName(Enum value, const std::array<const char*, N>& names)');
  out.push('{');
  out.push('  return names.at(static_cast<std::size_t>(value));');
  out.push('}');
  out.push('} // namespace detail\n');
  for (const [name, type] of Object.entries(declaration.types)) {
    if (typeof type === 'object' && type.writer) out.push(writer(name, type));
  }
  out.push('} // namespace tallyhour::shell::replies');
  return out.join('\n') + '\n';
}

// A plugin's side of its fragment: the argument structs and the handlers the plugin defines. It
// needs only the core; the shell's table derives its decoding structs from these.
function pluginHeader({ file, namespace }) {
  const out = [];
  out.push(`// Generated from ${file} by tools/gen-bridge.mjs; do not edit.`);
  out.push('#pragma once\n');
  out.push('#include "core/plugins/plugin_commands.hpp"\n');
  out.push('#include <cstdint>\n#include <optional>\n#include <string>\n#include <string_view>\n');
  out.push(`namespace tallyhour::${namespace}::commands {\n`);
  const names = Object.keys(declaration.commands).filter((name) => pluginOf[name]?.file === file);
  for (const name of names) {
    out.push(`struct ${structName(name)} {`);
    out.push(`  static constexpr std::string_view commandName = "${name}";`);
    for (const arg of argumentsOf(name, declaration.commands[name])) {
      const type = argumentTypes[arg.type].cpp;
      out.push(`  ${arg.optional ? `std::optional<${type}>` : type} ${arg.key};`);
    }
    out.push('};\n');
  }
  out.push("// One handler per command, defined in the plugin's sources. A refusal reaches the page as");
  out.push('// {code, message, ...details}; the value is the declared result.');
  for (const name of names) {
    if (declaration.commands[name].thread === 'worker')
      out.push(`[[nodiscard]] Result<Json> handle(const I18n& i18n, const ${structName(name)}& command);`);
    else
      out.push(`[[nodiscard]] Result<Json> handle(PluginCommandContext& context, const ${structName(name)}& command);`);
  }
  out.push(`\n} // namespace tallyhour::${namespace}::commands`);
  return out.join('\n') + '\n';
}

try {
  for (const [flag, file] of options) {
    if (flag === '--cpp') writeIfChanged(file, cpp());
    else if (flag === '--ts') writeIfChanged(file, ts());
    else if (flag === '--json') writeIfChanged(file, JSON.stringify(declaration, null, 1) + '\n');
    else if (flag === '--plugin-headers') {
      for (const plugin of plugins)
        writeIfChanged(resolve(file, 'plugins', plugin.folder, 'commands.generated.hpp'), pluginHeader(plugin));
    }
  }
} catch (error) {
  fail(error.message);
}
