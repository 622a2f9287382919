#!/usr/bin/env python3
"""Checks that the code's folders and the page's modules depend on each other in one direction only.

Lists the include pairs between top-level source folders (src/<x>, iphone, helper; src/main.cpp
counts as "main") and the import pairs between the page's modules (ui/*.js), then fails when:
- two folders include each other, or folders include each other round a longer circle;
- anything below the top folder (src/commands) includes it: only the shell and main stand on it;
- inside a top folder that has subfolders, a file includes one of a subfolder above its own in
  SUBFOLDER_ORDER, or lies in a subfolder (or directly in the folder) that the order leaves out;
- page modules import each other, directly or round a circle;
- a module other than the entry imports the frame, or one other than the entry and the frame
  imports the polling: screens and panels reach both through page_actions.js.

Usage: check_layers.py [project folder] [--quiet]
"""
import os
import re
import sys
from collections import defaultdict

TOP = 'src/commands'
# The only folders that may include the top one besides itself: they stand above it.
ABOVE_TOP = {'src/shell', 'main'}
# The page's top modules and the only modules that may import each.
PAGE_TOP = {'frame.js': {'app.js'}, 'polling.js': {'app.js', 'frame.js'}}

# The subfolders of each top folder that has them, lowest first: a file includes only files of its
# own subfolder or of one listed before it. '' stands for the files directly in the top folder.
SUBFOLDER_ORDER = {
    'src/engine': ['threads', 'copy', 'backup_folder', 'place', 'scan', 'index', 'find', 'restore', 'backup'],
    'src/phone': ['details', 'helper', 'copy', 'look', 'job', 'diagnostics'],
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
# `import ... from './x.js'`, `export ... from './x.js'` (both may span lines), `import './x.js'`
# and `import('./x.js')`.
IMPORT = re.compile(r"""(?:\bfrom\s*|\bimport\s*\(?\s*)['"]\./([\w./-]+\.js)['"]""")


def source_folder(root, rel):
    """The top-level folder a file or an include path belongs to, or None when outside them."""
    parts = rel.split('/')
    if parts[0] in ('iphone', 'helper'):
        return parts[0]
    if parts[0] == 'src':
        if len(parts) == 2:
            return 'main'
        return 'src/' + parts[1]
    return None


def subfolder(rel):
    """The subfolder of its top folder that a file of src/ lies in ('' directly in the top folder)."""
    parts = rel.split('/')
    return parts[2] if parts[0] == 'src' and len(parts) > 3 else ''


def include_graph(root):
    """Include pairs between top folders, and between the subfolders of one top folder."""
    edges = defaultdict(lambda: defaultdict(list))
    inner = defaultdict(lambda: defaultdict(lambda: defaultdict(list)))
    for top in ('src', 'iphone', 'helper'):
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if not name.endswith(('.h', '.hpp', '.cpp', '.cc')):
                    continue
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, root).replace(os.sep, '/')
                here = source_folder(root, rel)
                with open(path, encoding='utf-8', errors='replace') as f:
                    text = f.read()
                for included in INCLUDE.findall(text):
                    first = included.split('/')[0]
                    if first in ('iphone', 'helper'):
                        there = first
                    elif os.path.exists(os.path.join(root, 'src', included)):
                        there = source_folder(root, 'src/' + included)
                    else:
                        continue  # a library's header, or one beside the file
                    if there and there != here:
                        edges[here][there].append(f'{rel} includes "{included}"')
                    elif there and here.startswith('src/'):
                        inner[here][subfolder(rel)][subfolder('src/' + included)].append(
                            f'{rel} includes "{included}"')
                if here and here.startswith('src/'):
                    inner[here][subfolder(rel)]  # a subfolder that includes nothing still counts
    return edges, inner


def subfolder_problems(inner):
    """Includes that go up the order of a top folder's subfolders, and subfolders it leaves out."""
    problems = []
    for top in sorted(inner):
        present = set(inner[top])
        if top not in SUBFOLDER_ORDER:
            if present - {''}:
                problems.append(f'{top} has subfolders ({", ".join(sorted(present - {""}))}) '
                                'but no order in SUBFOLDER_ORDER')
            continue
        order = SUBFOLDER_ORDER[top]
        rank = {name: i for i, name in enumerate(order)}
        for name in sorted(present - set(rank)):
            where = f'{top}/{name}' if name else f'the files directly in {top}'
            problems.append(f'{where}: not in the order of {top} in SUBFOLDER_ORDER')
        for a in sorted(present & set(rank)):
            for b in sorted(set(inner[top][a]) & set(rank)):
                if rank[b] > rank[a]:
                    a_name, b_name = (f'{top}/{x}' if x else top for x in (a, b))
                    problems.append(f'{a_name} includes {b_name}, which stands above it:\n    '
                                    + '\n    '.join(inner[top][a][b]))
    return problems


def import_graph(root):
    edges = defaultdict(lambda: defaultdict(list))
    ui = os.path.join(root, 'ui')
    for name in sorted(os.listdir(ui)):
        if not name.endswith('.js'):
            continue
        with open(os.path.join(ui, name), encoding='utf-8') as f:
            text = f.read()
        for imported in IMPORT.findall(text):
            edges[name][os.path.normpath(imported)].append(f'ui/{name} imports ./{imported}')
    return edges


def circles(edges):
    """The strongly connected groups of more than one node, and nodes that reach themselves."""
    nodes = set(edges) | {b for a in edges for b in edges[a]}
    index, low, stack, on_stack, groups = {}, {}, [], set(), []
    counter = [0]

    def visit(start):
        # Tarjan's algorithm without recursion: (node, iterator over its targets).
        work = [(start, iter(sorted(edges.get(start, {}))))]
        index[start] = low[start] = counter[0]
        counter[0] += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, targets = work[-1]
            advanced = False
            for target in targets:
                if target not in index:
                    index[target] = low[target] = counter[0]
                    counter[0] += 1
                    stack.append(target)
                    on_stack.add(target)
                    work.append((target, iter(sorted(edges.get(target, {})))))
                    advanced = True
                    break
                if target in on_stack:
                    low[node] = min(low[node], index[target])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                group = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.append(member)
                    if member == node:
                        break
                if len(group) > 1 or node in edges.get(node, {}):
                    groups.append(sorted(group))

    for node in sorted(nodes):
        if node not in index:
            visit(node)
    return groups


def report(title, edges, quiet):
    if quiet:
        return
    print(title)
    for a in sorted(edges):
        for b in sorted(edges[a]):
            back = '  <- ALSO BACK' if a in edges.get(b, {}) else ''
            print(f'  {a} -> {b} ({len(edges[a][b])}){back}')


def problems_of(edges, what):
    problems = []
    for group in circles(edges):
        lines = [f'{what} in a circle: ' + ', '.join(group)]
        members = set(group)
        for a in group:
            for b in sorted(edges[a]):
                if b in members:
                    lines.append('    ' + edges[a][b][0])
        problems.append('\n'.join(lines))
    return problems


def main(argv):
    quiet = '--quiet' in argv
    args = [a for a in argv if a != '--quiet']
    root = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')

    includes, inner = include_graph(root)
    imports = import_graph(root)
    report('Include pairs between source folders (from -> to, number of includes):', includes, quiet)
    for top in sorted(t for t in inner if any(b != a for a in inner[t] for b in inner[t][a])):
        report(f'Include pairs between the subfolders of {top} (\'\' = directly in it):',
               {a or "''": {b or "''": v for b, v in inner[top][a].items() if b != a}
                for a in inner[top]}, quiet)
    report('Import pairs between page modules:', imports, quiet)

    problems = problems_of(includes, 'folders include each other')
    for folder in sorted(includes):
        if folder != TOP and folder not in ABOVE_TOP and TOP in includes[folder]:
            problems.append(f'{folder} includes the top folder {TOP}:\n    ' + '\n    '.join(includes[folder][TOP]))
    problems += subfolder_problems(inner)
    problems += problems_of(imports, 'page modules import each other')
    for module in sorted(imports):
        for top, allowed in PAGE_TOP.items():
            if top in imports[module] and module not in allowed:
                problems.append(f'{module} imports {top} back; it takes what it calls from page_actions.js:\n    '
                                + '\n    '.join(imports[module][top]))

    for problem in problems:
        print('FAIL: ' + problem, file=sys.stderr)
    if not problems and not quiet:
        print('Folders and page modules depend on each other in one direction only.')
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
