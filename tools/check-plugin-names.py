#!/usr/bin/env python3
"""The shell and the UI's hubs never name a plugin: a plugin is one folder on each side
(plugins/<folder>/, ui/src/plugins/<folder>/) and joins through the generated bridge table, the list
in plugins/CMakeLists.txt and its UI entry module. Checks every file under shell/ and every file
under ui/src outside ui/src/plugins/<folder>/ for

  - a plugin id, `tallyhour.<name>` where the name is a plugin folder's, the id a commands fragment
    declares, or one of the plugins this application registers or will (the application's own
    names of that form, such as the settings key `tallyhour.backupFolder` or the data file
    `tallyhour.sqlite3`, are not plugins);
  - a path into a plugin's folder, `plugins/<folder>/` in an include, string or comment, and, in
    TypeScript and JavaScript, an import whose relative path resolves into ui/src/plugins/<folder>/;
  - a plugin's C++ namespace, `<folder>::` (a hyphen as an underscore);
  - a plugin's library, `th_plugin_<folder>`.

Lists what it finds as path:line: reason and exits 1; exits 0 on a clean tree.

  tools/check-plugin-names.py [source root]
"""
import json
import pathlib
import re
import sys

# The plugins of the fixed order of registration, present or still to come.
KNOWN_PLUGINS = ('expenses', 'e-invoice', 'dunning', 'consistency-check', 'smallBusiness', 'calendar-import',
                 'calendar', 'git-activity', 'notes', 'jira-export', 'tagging', 'day-reconstruct', 'mail', 'team')
ID_PREFIX = 'tallyhour.'
SCRIPT_SUFFIXES = ('.ts', '.tsx', '.js', '.mjs', '.jsx')
# `from '…'`, `import '…'`, `import('…')`, `import.meta.glob('…')`, `require('…')`
IMPORT = re.compile(r'''(?:\bfrom\s*|\bimport\s*\(?\s*|\bimport\.meta\.glob\(\s*|\brequire\(\s*)(['"`])([^'"`]+)\1''')


def plugin_folders(root):
    folders = set()
    for parent in (root / 'plugins', root / 'ui' / 'src' / 'plugins'):
        if parent.is_dir():
            folders.update(entry.name for entry in parent.iterdir() if entry.is_dir())
    return sorted(folders)


def plugin_names(root, folders):
    """The short names plugin ids are made of: folders, fragment ids and the known plugins."""
    names = set(folders) | set(KNOWN_PLUGINS)
    for fragment in sorted((root / 'plugins').glob('*/commands.json')):
        try:
            declared = json.loads(fragment.read_text(encoding='utf-8')).get('plugin')
        except (ValueError, AttributeError):
            continue
        if isinstance(declared, str) and declared.startswith(ID_PREFIX):
            names.add(declared[len(ID_PREFIX):])
    return sorted(names)


def checked_files(root):
    plugin_views = root / 'ui' / 'src' / 'plugins'
    for top in (root / 'shell', root / 'ui' / 'src'):
        if not top.is_dir():
            continue
        for path in sorted(top.rglob('*')):
            if not path.is_file() or 'node_modules' in path.parts:
                continue
            # A plugin's own folder may name itself; the files beside the folders are hubs.
            if path.is_relative_to(plugin_views) and len(path.relative_to(plugin_views).parts) > 1:
                continue
            yield path


def findings(root):
    root = pathlib.Path(root).resolve()
    folders = plugin_folders(root)
    plugin_views = root / 'ui' / 'src' / 'plugins'
    names = '|'.join(re.escape(name) for name in plugin_names(root, folders))
    plugin_id = re.compile(r'(?<![\w.])' + re.escape(ID_PREFIX) + '(' + names + r')(?![\w-])')
    rules = []
    for folder in folders:
        name = re.escape(folder)
        rules.append((re.compile(r'(?<![\w-])plugins/' + name + r'/'), f'a path into the plugin folder {folder}'))
        rules.append((re.compile(r'(?<![\w:])' + re.escape(folder.replace('-', '_')) + r'::'),
                      f'the namespace of the plugin {folder}'))
        rules.append((re.compile(r'\bth_plugin_' + name + r'(?![\w-])'), f'the library of the plugin {folder}'))
    found = []
    for path in checked_files(root):
        try:
            text = path.read_text(encoding='utf-8')
        except UnicodeDecodeError:
            continue
        relative = path.relative_to(root)
        for number, line in enumerate(text.split('\n'), start=1):
            for match in plugin_id.finditer(line):
                found.append(f'{relative}:{number}: names the plugin id {ID_PREFIX}{match.group(1)}')
            for pattern, what in rules:
                if pattern.search(line):
                    found.append(f'{relative}:{number}: names {what}')
            if path.suffix not in SCRIPT_SUFFIXES:
                continue
            for match in IMPORT.finditer(line):
                specifier = match.group(2)
                if not specifier.startswith('.'):
                    continue
                target = (path.parent / specifier).resolve()
                if not target.is_relative_to(plugin_views) or target == plugin_views:
                    continue
                parts = target.relative_to(plugin_views).parts
                # A module beside the folders is a hub; a pattern over all plugins (the entry
                # modules' loader) names none of them.
                if (parts[0] in folders or len(parts) > 1) and not any(char in parts[0] for char in '*?[{'):
                    found.append(f'{relative}:{number}: imports from the plugin folder {parts[0]}')
    return found


def main(arguments):
    root = pathlib.Path(arguments[0] if arguments else '.')
    found = findings(root)
    for line in found:
        print(line)
    if found:
        print(f'{len(found)} place(s) outside a plugin name a plugin; see plugins/README.md')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
