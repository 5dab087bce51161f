#!/usr/bin/env python3
"""Every function that returns a Result must be [[nodiscard]], so an ignored failure is a compile
error. Lists the declarations that lack it and exits 1; with --fix, adds it instead.

  tools/check-nodiscard.py [--fix] folder...
"""
import pathlib
import re
import sys

DECLARATION = re.compile(r'^(\s*(?:template <[^\n]*?> )?)((?:(?:static|virtual|inline|constexpr|friend) )*)(Result<)')


def returned_type_end(text):
    """Index just past the closing '>' of the Result<...> that `text` starts with."""
    depth = 0
    for index, char in enumerate(text):
        if char == '<':
            depth += 1
        elif char == '>':
            depth -= 1
            if depth == 0:
                return index + 1
    return len(text)


def lacking(path, lines):
    """Indexes of the lines that declare a Result-returning function without [[nodiscard]]."""
    found = []
    for index, line in enumerate(lines):
        match = DECLARATION.match(line)
        if not match or '[[nodiscard]]' in line:
            continue
        if index > 0 and lines[index - 1].strip() == '[[nodiscard]]':
            continue
        rest = line[match.start(3):]
        name = re.match(r'^\s*([A-Za-z_][\w:]*)\s*\(', rest[returned_type_end(rest):])
        # A member defined outside its class carries the attribute on its declaration.
        if name and not (path.suffix == '.cpp' and '::' in name.group(1)):
            found.append(index)
    return found


def main(arguments):
    fix = '--fix' in arguments
    folders = [argument for argument in arguments if argument != '--fix']
    missing = 0
    for folder in folders:
        for path in sorted(pathlib.Path(folder).rglob('*')):
            if path.suffix not in ('.hpp', '.cpp') or 'node_modules' in path.parts:
                continue
            lines = path.read_text().split('\n')
            indexes = lacking(path, lines)
            for index in indexes:
                if fix:
                    match = DECLARATION.match(lines[index])
                    lines[index] = (match.group(1) + '[[nodiscard]] ' + match.group(2) +
                                    lines[index][match.start(3):])
                else:
                    print(f'{path}:{index + 1}: a function returning a Result must be [[nodiscard]]')
            missing += len(indexes)
            if fix and indexes:
                path.write_text('\n'.join(lines))
    return 0 if fix or missing == 0 else 1


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
