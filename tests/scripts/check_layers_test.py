#!/usr/bin/env python3
"""The layer check fails on each kind of wrong-way dependency, and passes a tree that has none."""
import contextlib
import importlib.util
import io
import os
import sys
import tempfile
import unittest
from unittest import mock

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # nothing written beside the script
SCRIPT = os.path.join(HERE, '..', '..', 'scripts', 'check_layers.py')
spec = importlib.util.spec_from_file_location('check_layers', SCRIPT)
check_layers = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_layers)

# A small tree that is one-way: commands on top, shell and main above it; inside engine, the scan
# stands on the copy, and the job, directly in engine, on both.
GOOD = {
    'src/common/text.h': '',
    'src/app/settings.h': '#include "common/text.h"\n',
    'src/engine/copy/copying.h': '',
    'src/engine/scan/scan.h': '#include "app/settings.h"\n#include "engine/copy/copying.h"\n#include <vector>\n',
    'src/engine/scan/scan.cpp': '#include "engine/scan/scan.h"\n',
    'src/engine/backup_job.cpp': '#include "engine/scan/scan.h"\n#include "engine/copy/copying.h"\n',
    'src/commands/command_table.h': '',
    'src/commands/command_table.cpp': '#include "engine/scan/scan.h"\n#include "app/settings.h"\n',
    'src/shell/window.cpp': '#include "commands/command_table.h"\n',
    'src/main.cpp': '#include "commands/command_table.h"\n',
    'iphone/link.h': '#include "common/text.h"\n',
    'ui/app.js': "import { go } from './frame.js';\n",
    'ui/frame.js': "import {\n  screenHome,\n} from './screen_home.js';\nimport { setPageActions } from './page_actions.js';\n",
    'ui/screen_home.js': "import { go } from './page_actions.js';\n",
    'ui/page_actions.js': '',
}
ORDER = {'src/engine': ['copy', 'scan', '']}


class CheckLayersTest(unittest.TestCase):
    def run_on(self, changes):
        with tempfile.TemporaryDirectory() as root:
            for rel, text in {**GOOD, **changes}.items():
                path = os.path.join(root, rel)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, 'w', encoding='utf-8') as f:
                    f.write(text)
            err = io.StringIO()
            with contextlib.redirect_stdout(io.StringIO()), contextlib.redirect_stderr(err), \
                    mock.patch.dict(check_layers.SUBFOLDER_ORDER, ORDER, clear=True):
                code = check_layers.main([root, '--quiet'])
            return code, err.getvalue()

    def test_one_way_tree_passes(self):
        self.assertEqual(self.run_on({}), (0, ''))

    def test_wrong_way_dependencies_fail(self):
        cases = {
            'two folders include each other': (
                {'src/app/settings.h': '#include "engine/scan/scan.h"\n'}, 'src/app, src/engine'),
            'three folders in a circle': (
                {'src/common/text.h': '#include "iphone/link.h"\n',
                 'iphone/link.h': '#include "app/settings.h"\n'}, 'iphone, src/app, src/common'),
            'a subsystem includes the top': (
                {'src/engine/scan/scan.h': '#include "commands/command_table.h"\n'}, 'src/engine includes the top folder'),
            'a lower subfolder includes a higher one': (
                {'src/engine/copy/copying.h': '#include "engine/scan/scan.h"\n'},
                'src/engine/copy includes src/engine/scan, which stands above it'),
            'a subfolder includes the files directly above it': (
                {'src/engine/copy/copying.h': '#include "engine/backup_job.h"\n',
                 'src/engine/backup_job.h': ''},
                'src/engine/copy includes src/engine, which stands above it'),
            'a subfolder the order leaves out': (
                {'src/engine/find/finder.h': '#include "engine/scan/scan.h"\n'},
                'src/engine/find: not in the order of src/engine'),
            'a folder with subfolders and no order': (
                {'src/app/settings.cpp': '', 'src/app/records/history.h': ''},
                'src/app has subfolders (records) but no order'),
            'the ground includes the top': (
                {'src/common/text.h': '#include "commands/command_table.h"\n'}, 'src/common includes the top folder'),
            'a screen imports the frame back': (
                {'ui/screen_home.js': "import { go } from './frame.js';\n"}, 'frame.js, screen_home.js'),
            'a screen imports the polling without a circle': (
                {'ui/screen_home.js': "import { pollJob } from './polling.js';\n"}, 'screen_home.js imports polling.js'),
            'a screen imports the frame without a circle': (
                {'ui/screen_other.js': "import { go } from './frame.js';\n"}, 'screen_other.js imports frame.js'),
            'page modules in a longer circle': (
                {'ui/page_actions.js': "export { x } from './app.js';\n"}, 'app.js, frame.js, page_actions.js'),
            'a module that imports itself': (
                {'ui/screen_home.js': "const m = import('./screen_home.js');\n"}, 'screen_home.js'),
        }
        for name, (changes, named) in cases.items():
            with self.subTest(name):
                code, err = self.run_on(changes)
                self.assertEqual(code, 1)
                self.assertIn(named, err)


if __name__ == '__main__':
    unittest.main()
