"""tools/check-plugin-names.py on small trees: a clean one passes, and each way a shell file or a UI
hub can name a plugin is found at its line."""
import importlib.util
import pathlib
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / 'tools' / 'check-plugin-names.py'
module_source = importlib.util.spec_from_file_location('check_plugin_names', SCRIPT)
check = importlib.util.module_from_spec(module_source)
module_source.loader.exec_module(check)

# A tree with two plugins, one with a hyphenated folder, where nothing outside them names one.
CLEAN = {
    'plugins/notes/notes_plugin.hpp': 'namespace tallyhour::notes {}\n// plugins/notes/ names itself\n',
    'plugins/e-invoice/CMakeLists.txt': 'tallyhour_plugin(e-invoice)\n',
    'plugins/e-invoice/commands.json': '{"plugin": "tallyhour.invoice-files", "commands": {}}\n',
    'shell/main.cpp': 'constexpr const char* applicationId = "de.tallyhour.desktop";\n'
                      'const char* keys[] = {"tallyhour.backupFolder", "tallyhour.sqlite3", "tallyhour.notesy"};\n'
                      '#include "plugins/registered_plugins.hpp"\n// keynotes:: and e_invoices:: are other names\n',
    'shell/CMakeLists.txt': 'target_link_libraries(app th_plugins)\nfile(GLOB f "plugins/*/commands.json")\n',
    'ui/src/main.tsx': "import './plugins/entries';\nimport { x } from './plugins/state';\n",
    'ui/src/plugins/entries.ts': "import.meta.glob('./*/index.ts', { eager: true });\n",
    'ui/src/plugins/PluginPanelDialog.tsx': "import { pluginView } from './registry';\n",
    'ui/src/plugins/notes/index.ts': "import { NotesPanel } from './NotesPanel';\nconst id = 'tallyhour.notes';\n",
    'ui/src/plugins/notes/NotesPanel.tsx': "import { useView } from '../../services/views';\n",
}


def tree(files):
    root = tempfile.TemporaryDirectory()
    for name, text in files.items():
        path = pathlib.Path(root.name) / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    return root


class CheckPluginNames(unittest.TestCase):
    def test_a_tree_where_only_plugins_name_themselves_passes(self):
        with tree(CLEAN) as root:
            self.assertEqual(check.findings(root), [])
            self.assertEqual(check.main([root]), 0)

    def test_each_way_of_naming_a_plugin_is_found_at_its_line(self):
        cases = [
            ('shell/app/commands.cpp', 'refuse("tallyhour.notes");\n',
             'shell/app/commands.cpp:1: names the plugin id tallyhour.notes'),
            ('shell/app/files.cpp', 'open("tallyhour.invoice-files");\n',
             'shell/app/files.cpp:1: names the plugin id tallyhour.invoice-files'),
            ('shell/app/list.cpp', '\n#include "plugins/notes/notes_plugin.hpp"\n',
             'shell/app/list.cpp:2: names a path into the plugin folder notes'),
            ('shell/app/context.hpp', 'notes::NotesSearch search_;\n',
             'shell/app/context.hpp:1: names the namespace of the plugin notes'),
            ('shell/app/invoice.cpp', 'e_invoice::write();\n',
             'shell/app/invoice.cpp:1: names the namespace of the plugin e-invoice'),
            ('shell/CMakeLists.txt', 'target_link_libraries(app th_plugin_e-invoice)\n',
             'shell/CMakeLists.txt:1: names the library of the plugin e-invoice'),
            ('shell/bridge/bridge.js', "const key = 'tallyhour.team.keys';\n",
             'shell/bridge/bridge.js:1: names the plugin id tallyhour.team'),
            ('ui/src/plugins/views.ts', "import { NotesPanel } from './notes/NotesPanel';\n",
             'ui/src/plugins/views.ts:1: imports from the plugin folder notes'),
            ('ui/src/calendar/Modes.tsx', "const m = await import('../plugins/notes');\n",
             'ui/src/calendar/Modes.tsx:1: imports from the plugin folder notes'),
            ('ui/src/main-view/App.tsx', "export { Panel } from '../plugins/mail/Panel';\n",
             'ui/src/main-view/App.tsx:1: imports from the plugin folder mail'),
            ('ui/src/settings/Plugins.tsx', "const on = id === 'tallyhour.notes';\n",
             'ui/src/settings/Plugins.tsx:1: names the plugin id tallyhour.notes'),
        ]
        for name, text, expected in cases:
            with self.subTest(name=name), tree({**CLEAN, name: text}) as root:
                self.assertEqual(check.findings(root), [expected])
                self.assertEqual(check.main([root]), 1)


if __name__ == '__main__':
    unittest.main()
