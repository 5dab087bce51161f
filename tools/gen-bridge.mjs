#!/usr/bin/env node
// Generates both sides of the command bridge from shell/bridge/commands.json:
//   --cpp <file>  C++ argument structs, their decoders and the command table
//   --ts <file>   TypeScript types of every command's arguments and result
import { readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const declaration = JSON.parse(readFileSync(resolve(root, 'shell/bridge/commands.json'), 'utf8'));
const primitive = { string: 'std::string', number: 'double', integer: 'std::int64_t', boolean: 'bool', json: 'Json' };
const tsPrimitive = { string: 'string', number: 'number', integer: 'number', boolean: 'boolean', json: 'unknown' };

function argumentsOf(command) {
  return Object.entries(command.args).map(([rawKey, type]) => {
    if (!(type in primitive)) throw new Error(`unknown argument type ${type}`);
    const optional = rawKey.endsWith('?');
    return { key: optional ? rawKey.slice(0, -1) : rawKey, type, optional };
  });
}

// `core.addProject` → `CoreAddProject`; `backup_list` → `BackupList`
function structName(name) {
  return name
    .split(/[._]/)
    .map((part) => part[0].toUpperCase() + part.slice(1))
    .join('');
}

function writeIfChanged(file, text) {
  mkdirSync(dirname(file), { recursive: true });
  let old = null;
  try {
    old = readFileSync(file, 'utf8');
  } catch {}
  if (old !== text) writeFileSync(file, text);
}

function cpp() {
  const out = [];
  out.push('// Generated from shell/bridge/commands.json by tools/gen-bridge.mjs; do not edit.');
  out.push('#pragma once\n');
  out.push('#include "shell/bridge/decode.hpp"\n');
  out.push('#include <array>\n#include <cstdint>\n#include <optional>\n#include <string>\n#include <string_view>\n');
  out.push('namespace tallyhour::shell::commands {\n');
  const names = Object.keys(declaration.commands);
  for (const name of names) {
    const command = declaration.commands[name];
    const struct = structName(name);
    out.push(`struct ${struct} {`);
    out.push(`  static constexpr std::string_view commandName = "${name}";`);
    out.push(`  static constexpr Thread thread = Thread::${command.thread};`);
    for (const arg of argumentsOf(command)) {
      const type = primitive[arg.type];
      out.push(`  ${arg.optional ? `std::optional<${type}>` : type} ${arg.key};`);
    }
    out.push('');
    out.push(`  static DecodeResult<${struct}> decode([[maybe_unused]] const Json& args)`);
    out.push('  {');
    out.push(`    ${struct} decoded;`);
    for (const arg of argumentsOf(command)) {
      const fn = arg.optional ? 'optionalMember' : 'requiredMember';
      out.push(`    if (auto error = ${fn}(args, commandName, "${arg.key}", decoded.${arg.key})) return std::unexpected(*error);`);
    }
    out.push('    return decoded;');
    out.push('  }');
    out.push('};\n');
  }
  out.push('// Every command, for the dispatch table.');
  out.push('template <template <class...> class List> using All = List<');
  out.push(names.map((name) => `    ${structName(name)}`).join(',\n') + '>;');
  out.push('\n} // namespace tallyhour::shell::commands');
  return out.join('\n') + '\n';
}

function ts() {
  const out = [];
  out.push('// Generated from shell/bridge/commands.json by tools/gen-bridge.mjs; do not edit.\n');
  for (const [name, type] of Object.entries(declaration.types)) out.push(`export type ${name} = ${type};`);
  out.push('\nexport interface Commands {');
  for (const [name, command] of Object.entries(declaration.commands)) {
    const args = argumentsOf(command)
      .map((arg) => `${arg.key}${arg.optional ? '?' : ''}: ${tsPrimitive[arg.type]}`)
      .join('; ');
    out.push(`  '${name}': { args: { ${args} }; result: ${command.result} };`);
  }
  out.push('}');
  out.push('\nexport type CommandName = keyof Commands;');
  out.push("export type ArgsOf<K extends CommandName> = Commands[K]['args'];");
  out.push("export type ResultOf<K extends CommandName> = Commands[K]['result'];");
  return out.join('\n') + '\n';
}

const argv = process.argv.slice(2);
for (let i = 0; i < argv.length; i += 2) {
  const [flag, file] = [argv[i], argv[i + 1]];
  if (flag === '--cpp') writeIfChanged(resolve(file), cpp());
  else if (flag === '--ts') writeIfChanged(resolve(file), ts());
  else throw new Error(`unknown option ${flag}`);
}
