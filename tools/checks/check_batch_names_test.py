#!/usr/bin/env python3
"""Tests of tools/checks/check_batch_names.py: pairs of small source files, each
pair one library, and whether the check must name a clash between them."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, 'check_batch_names.py')

# (case, first file, second file, the name the check must report or None).
CASES = [
    ('static functions',
     'static int Clamp(int v) { return v; }\n',
     'static float Clamp(float v) { return v; }\n', '"Clamp"'),
    ('anonymous namespace functions',
     'namespace {\nvoid Paint() {}\n}  // namespace\n',
     'namespace {\nint Paint(int x) { return x; }\n}\n', '"Paint"'),
    ('a name after a function body',
     'void Public() {\n    int x = 0;\n    (void)x;\n}\n\nnamespace {\nint* Ctx() { return nullptr; }\n}\n',
     'namespace {\nint* Ctx() { return nullptr; }\n}\n', '"Ctx"'),
    ('namespace-scope constants',
     'constexpr unsigned UNBOUNDED = 0xFFFFFFFF;\n',
     'const unsigned UNBOUNDED = 0;\n', '"UNBOUNDED"'),
    ('file statics',
     'static const Hooks* s_hooks;\n',
     'namespace {\nconst Hooks* s_hooks = nullptr;\n}\n', '"s_hooks"'),
    ('a type defined in each file',
     'namespace {\nstruct Instance {\n    int a;\n};\n}\n',
     'struct Instance {\n    float b;\n};\n', '"Instance"'),
    ('enumerators of unnamed enums',
     'enum : unsigned {\n    TAG_END = 0,\n    TAG_NAME,\n};\n',
     'enum {\n    TAG_END = 5\n};\n', '"TAG_END"'),
    ('a using-declaration',
     'using std::swap;\n',
     'namespace {\nvoid swap(int&, int&) {}\n}\n', '"swap"'),
    ('a declaration behind a type macro',
     'namespace {\nLIST_DECLARE(Request, link) s_pending;\n}\n',
     'static LIST_DECLARE(Waiter, link) s_pending;\n', '"s_pending"'),
    ('a macro left defined that the other file uses',
     '#define ROW(a) {a, sizeof(a)}\n',
     'int ROW = 3;\n', 'ROW'),
    ('a using-directive', 'using namespace std;\n', 'int x;\n', 'using namespace'),
    ('one named namespace in both files',
     'namespace bench_a {\nstatic int s_clock;\n}\n',
     'namespace bench_a {\nnamespace {\nint s_clock = 1;\n}\n}\n', '"bench_a::s_clock"'),
    # Nothing to report.
    ('member and qualified definitions',
     'void CFoo::Paint() {}\nvoid Img::Blit() {}\n',
     'void CBar::Paint() {}\nvoid Img::Blit2() {}\n', None),
    ('locals and members',
     'void A() {\n    static int count = 0;\n    const int n = 2;\n    (void)n;\n}\n'
     'struct S {\n    static const int n = 3;\n    void Paint();\n};\n',
     'void B() {\n    static int count = 1;\n    const int n = 4;\n    (void)n;\n}\n', None),
    ('extern constants and public functions',
     'extern const int TABLE_SIZE = 3;\nint Public(int x) { return x; }\n',
     'extern const int TABLE_SIZE;\nint Public(int x);\n', None),
    ('a macro undefined at the end',
     '#define ROW(a) {a, sizeof(a)}\nint t[] = ROW(1);\n#undef ROW\n',
     'int ROW = 3;\n', None),
    ('strings and comments',
     '// static int Clamp(int);\nconst char* s = "static int Clamp(int v) {";\n',
     '/* namespace { int Clamp; } */\nint Other() { return 0; }\n', None),
    ('the same names in named namespaces of their own',
     'namespace bench_a {\nstatic int s_clock;\nconstexpr int FRAMES = 3;\nnamespace {\nvoid Run() {}\n}\n}\n',
     'namespace bench_b {\nstatic int s_clock;\nconstexpr int FRAMES = 4;\nnamespace {\nvoid Run() {}\n}\n}\n'
     'static int s_clock;\n', None),
    ('a directive of the module\'s own namespace',
     'using namespace mod;\n', 'using namespace mod;\n', None),
]


class BatchNameCheck(unittest.TestCase):
    def run_check(self, first, second, library='lib_test', second_library=None):
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, 'mod_int.h'), 'w') as f:
                f.write('namespace mod {\nint Shared();\n}\n')
            paths = []
            for name, text in (('a.cpp', first), ('b.cpp', second)):
                paths.append(os.path.join(folder, name))
                with open(paths[-1], 'w') as f:
                    f.write(text)
            lists = []
            if second_library:
                groups = [(library, paths[:1]), (second_library, paths[1:])]
            else:
                groups = [(library, paths)]
            for index, (lib, members) in enumerate(groups):
                lists.append(os.path.join(folder, f'{index}.txt'))
                with open(lists[-1], 'w') as f:
                    f.write('\n'.join([lib] + members) + '\n')
            result = subprocess.run([sys.executable, CHECK] + lists, capture_output=True, text=True)
            return result.returncode, result.stdout

    def test_cases(self):
        for case, first, second, expected in CASES:
            with self.subTest(case):
                code, out = self.run_check(first, second)
                if expected is None:
                    self.assertEqual((code, out), (0, ''))
                else:
                    self.assertEqual(code, 1, out)
                    self.assertIn(expected, out)
                    self.assertIn('lib_test', out)

    def test_names_both_files_and_lines(self):
        code, out = self.run_check('int x;\nstatic int Twice() { return 2; }\n',
                                   'static int Twice() { return 3; }\n')
        self.assertEqual(code, 1)
        self.assertRegex(out, r'a\.cpp:2\b')
        self.assertRegex(out, r'b\.cpp:1\b')

    def test_other_libraries_may_share_names(self):
        code, out = self.run_check('static int Twice() { return 2; }\n',
                                   'static int Twice() { return 3; }\n', 'lib_one', 'lib_two')
        self.assertEqual((code, out), (0, ''))


if __name__ == '__main__':
    unittest.main()
