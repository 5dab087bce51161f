#!/usr/bin/env node
// Generates both sides of the command bridge from shell/bridge/commands.json:
//   --cpp <file>  C++ argument structs, their decoders, the command table and the reply writers
//   --ts <file>   TypeScript types of every command's arguments and result
import { readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const declaration = JSON.parse(readFileSync(resolve(root, 'shell/bridge/commands.json'), 'utf8'));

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

for (const [name, type] of Object.entries(declaration.types)) check(type, name);
for (const [name, command] of Object.entries(declaration.commands)) {
  argumentsOf(name, command);
  check(command.result, name);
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
  out.push('// Generated from shell/bridge/commands.json by tools/gen-bridge.mjs; do not edit.\n');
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
  out.push('// Generated from shell/bridge/commands.json by tools/gen-bridge.mjs; do not edit.');
  out.push('#pragma once\n');
  out.push('#include "shell/bridge/decode.hpp"\n');
  out.push('#include <array>\n#include <concepts>\n#include <cstddef>\n#include <cstdint>\n#include <optional>\n#include <string>\n#include <string_view>\n#include <utility>\n#include <vector>\n');
  out.push('namespace tallyhour::shell::commands {\n');
  const names = Object.keys(declaration.commands);
  for (const name of names) {
    const command = declaration.commands[name];
    const struct = structName(name);
    const args = argumentsOf(name, command);
    out.push(`struct ${struct} {`);
    out.push(`  static constexpr std::string_view commandName = "${name}";`);
    out.push(`  static constexpr Thread thread = Thread::${command.thread};`);
    for (const arg of args) {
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

const argv = process.argv.slice(2);
for (let i = 0; i < argv.length; i += 2) {
  const [flag, file] = [argv[i], argv[i + 1]];
  if (flag === '--cpp') writeIfChanged(resolve(file), cpp());
  else if (flag === '--ts') writeIfChanged(resolve(file), ts());
  else throw new Error(`unknown option ${flag}`);
}
