#!/usr/bin/env python3
"""Finds names that two source files of one library both keep to themselves.

The product's libraries compile their sources in batches, several files to a
translation unit (cmake/batch.cmake). A name a file means to keep to itself
(a static function or variable, anything in an anonymous namespace, a
namespace-scope const or constexpr variable, a type or enumerator defined in
the file, a using-declaration at namespace scope, a macro left defined at its
end) then reaches every later file of its batch. Two files defining the same
such name fail to compile at best; at worst a call silently picks the other
file's overload, or a macro rewrites the other file's code.

The check reads every batched file of a library, not only one batch, so
that a file moving to another batch as the library grows never brings a
clash to light later. It also refuses `using namespace` at namespace scope
in a batched file: the directive would reach the files after it.

  check_batch_names.py LIST...
      Each LIST file names one library: its first line is the library's name,
      each further line one batched source (an absolute path). Prints each
      clash, naming the library, the name and both files with their lines;
      exits 1 when there is any.

The reader is a tokenizer, not a compiler: it follows braces, namespaces and
statements, which the project's code keeps plain (no macros that open
scopes, one declaration a statement at namespace scope).
"""
import os
import re
import sys

IDENT = re.compile(r'[A-Za-z_][A-Za-z_0-9]*')
TOKEN = re.compile(r'[A-Za-z_][A-Za-z_0-9]*|\d[\w.\']*|::|->|\S')

# Words that never name a declared entity.
KEYWORDS = {
    'alignas', 'alignof', 'asm', 'auto', 'bool', 'break', 'case', 'catch', 'char', 'char8_t',
    'char16_t', 'char32_t', 'class', 'concept', 'const', 'consteval', 'constexpr', 'constinit',
    'const_cast', 'continue', 'decltype', 'default', 'delete', 'do', 'double', 'dynamic_cast',
    'else', 'enum', 'explicit', 'export', 'extern', 'false', 'float', 'for', 'friend', 'goto',
    'if', 'inline', 'int', 'long', 'mutable', 'namespace', 'new', 'noexcept', 'nullptr',
    'operator', 'private', 'protected', 'public', 'register', 'reinterpret_cast', 'requires',
    'return', 'short', 'signed', 'sizeof', 'static', 'static_assert', 'static_cast', 'struct',
    'switch', 'template', 'this', 'thread_local', 'throw', 'true', 'try', 'typedef', 'typeid',
    'typename', 'union', 'unsigned', 'using', 'virtual', 'void', 'volatile', 'wchar_t', 'while',
    'final', 'override', '__declspec', '__attribute__', '__stdcall', '__cdecl', 'WINAPI',
    'CALLBACK', 'APIENTRY', 'STDMETHODCALLTYPE', 'int8_t', 'int16_t', 'int32_t', 'int64_t',
    'uint8_t', 'uint16_t', 'uint32_t', 'uint64_t', 'size_t'}


def strip_code(text):
    """Returns the text with comments, string and character literals blanked
    (a literal becomes the token "" or '') and line ends kept."""
    out = []
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        if c == '/' and text.startswith('//', i):
            j = text.find('\n', i)
            i = n if j < 0 else j
        elif c == '/' and text.startswith('/*', i):
            j = text.find('*/', i + 2)
            j = n if j < 0 else j + 2
            out.append('\n' * text.count('\n', i, j))
            i = j
        elif c == 'R' and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == '_')
                                                      or text[i - 1] in 'uU8L'):
            k = text.find('(', i + 2)
            delim = ')' + text[i + 2:k] + '"'
            j = text.find(delim, k)
            j = n if j < 0 else j + len(delim)
            out.append('""' + '\n' * text.count('\n', i, j))
            i = j
        elif c in '"\'':
            # 1'000 is a digit separator, not a character literal.
            if c == "'" and i > 0 and text[i - 1].isalnum() and out and re.search(r'\d\w*$', ''.join(out[-1:])):
                out.append(c)
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != '\n':
                j += 2 if text[j] == '\\' else 1
            out.append(c + c)
            i = j + 1
        else:
            j = i
            while j < n and text[j] not in '/"\'R':
                j += 1
            if j == i:
                j = i + 1
            out.append(text[i:j])
            i = j
    return ''.join(out)


def split_preprocessor(code):
    """Returns (the code with preprocessor lines blanked, macros defined and
    left defined at the end with the line of their definition)."""
    lines = code.split('\n')
    defined = {}
    out = []
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.lstrip().startswith('#'):
            full = line
            count = 1
            while full.endswith('\\') and i + count < len(lines):
                full = full[:-1] + ' ' + lines[i + count]
                count += 1
            m = re.match(r'\s*#\s*(define|undef)\s+([A-Za-z_]\w*)', full)
            if m and m.group(1) == 'define':
                defined[m.group(2)] = i + 1
            elif m:
                defined.pop(m.group(2), None)
            out.extend([''] * count)
            i += count
        else:
            out.append(line)
            i += 1
    return '\n'.join(out), defined


def tokens_of(code):
    result = []
    for number, line in enumerate(code.split('\n'), 1):
        for m in TOKEN.finditer(line):
            result.append((m.group(0), number))
    return result


def skip_template_args(toks, i):
    """toks[i] is '<': returns the index after its matching '>'."""
    depth = 0
    while i < len(toks):
        t = toks[i][0]
        if t == '<':
            depth += 1
        elif t == '>':
            depth -= 1
            if depth == 0:
                return i + 1
        elif t in ';{}':
            return i
        i += 1
    return i


def matching(toks, i, opening, closing):
    """toks[i] is <opening>: the index of its matching <closing> (or the
    end)."""
    depth = 0
    while i < len(toks):
        if toks[i][0] == opening:
            depth += 1
        elif toks[i][0] == closing:
            depth -= 1
            if depth == 0:
                return i
        i += 1
    return i


def declared_name(stmt):
    """The name a namespace-scope statement (tokens before its ';' or body)
    declares, with its line, or None (a qualified definition, an expression,
    nothing named)."""
    toks = [t for t in stmt]
    # template <...> headers.
    while toks and toks[0][0] == 'template':
        if len(toks) > 1 and toks[1][0] == '<':
            toks = toks[skip_template_args(toks, 1):]
        else:
            toks = toks[1:]
    # Attributes [[...]] and __attribute__((...)).
    cleaned = []
    i = 0
    while i < len(toks):
        t = toks[i][0]
        if t == '[' and i + 1 < len(toks) and toks[i + 1][0] == '[':
            i = matching(toks, i, '[', ']') + 1
            continue
        if t in ('__attribute__', '__declspec', 'alignas') and i + 1 < len(toks) and toks[i + 1][0] == '(':
            i = matching(toks, i + 1, '(', ')') + 1
            continue
        cleaned.append(toks[i])
        i += 1
    toks = cleaned
    last = None
    i = 0
    while i < len(toks):
        t, line = toks[i]
        if t == '<' and last is not None:
            i = skip_template_args(toks, i)
            continue
        if t == '(' and last is not None:
            # A macro that names a type, LIST_DECLARE(T, link) s_list: the
            # declared name follows its arguments.
            j = matching(toks, i, '(', ')')
            if j + 1 < len(toks) and IDENT.fullmatch(toks[j + 1][0]) and toks[j + 1][0] not in KEYWORDS \
                    and last[0].isupper():
                i = j + 1
                continue
        if t in ('(', '=', '[', ';', '{', ',', ':') and t != '::':
            break
        if t == 'operator':
            return None
        if IDENT.fullmatch(t) and t not in KEYWORDS:
            qualified = i > 0 and toks[i - 1][0] == '::'
            last = None if qualified else (t, line)
        i += 1
    return last


class Scope:
    def __init__(self, kind, internal, type_body=False, named=False, path=''):
        self.kind = kind            # 'ns', 'other', 'enum'
        self.path = path            # the named namespaces it lies in, "a::b::"
        self.internal = internal    # inside an anonymous namespace
        self.type_body = type_body  # a class, struct, union or enum body
        self.named = named          # a named namespace, not inside an anonymous one


def file_names(path):
    """Returns (internal names {name: line}, using-namespace lines, macros left
    defined {name: line}, every identifier used)."""
    with open(path, encoding='utf-8', errors='replace') as f:
        text = f.read()
    code, macros = split_preprocessor(strip_code(text))
    toks = tokens_of(code)
    used = {t for t, _ in toks if IDENT.fullmatch(t)}
    names = {}
    usings = []
    stack = [Scope('ns', False)]
    stmt = []

    def note(name_line):
        # Names of two files clash only within one named namespace: each is
        # known by its namespaces and name.
        if name_line:
            name = stack[-1].path + name_line[0]
            if name not in names:
                names[name] = name_line[1]

    def at_namespace_scope():
        return all(s.kind == 'ns' for s in stack)

    def statement(stmt, body):
        """A namespace-scope statement ended by ';' (body False) or by '{'."""
        words = [t for t, _ in stmt]
        if not words:
            return
        internal = stack[-1].internal
        if words[0] == 'using':
            if len(words) > 1 and words[1] == 'namespace':
                usings.append((stmt[0][1], words[2] if len(words) > 2 else ''))
            elif '=' in words:
                note((words[1], stmt[1][1]) if len(words) > 1 else None)
            else:
                # using X::y; brings y into the namespace of every later file.
                note((words[-1], stmt[-1][1]))
            return
        if words[0] in ('static_assert', 'friend') or words[0] == 'extern' and not body:
            return
        if words[0] == 'extern' and len(words) > 1 and words[1] == '""':
            return
        if words[0] == 'typedef':
            note(declared_name(stmt[1:]) if '(' in words else
                 next(((t, l) for t, l in reversed(stmt) if IDENT.fullmatch(t) and t not in KEYWORDS), None))
            return
        head = [w for w in words if w not in ('template',)]
        is_type = False
        for k, w in enumerate(head):
            if w in ('struct', 'class', 'union', 'enum'):
                is_type = k == 0 or head[k - 1] in ('>', 'typedef')
                break
            if w not in ('template', '<', '>', 'typename', ','):
                break
        if is_type:
            # A class of a named namespace defined here is declared in a
            # header; its name is the namespace's, not the file's.
            if body and not stack[-1].named:
                # struct X {, struct X : Base {, enum class X : T {
                for t, l in stmt:
                    if IDENT.fullmatch(t) and t not in KEYWORDS:
                        note((t, l))
                        break
            return
        if 'static' in words or internal:
            note(declared_name(stmt))
            return
        if not body and 'extern' not in words and 'inline' not in words:
            # A namespace-scope const variable is internal; a function
            # declaration (a '(' before any '=') is not a variable.
            before = words[:words.index('=')] if '=' in words else words
            if ('const' in before or 'constexpr' in before) and '(' not in before:
                note(declared_name(stmt))

    enum_names = None
    i = 0
    while i < len(toks):
        t, line = toks[i]
        if t == '{':
            if at_namespace_scope():
                words = [w for w, _ in stmt]
                if words[:1] == ['namespace']:
                    anonymous = len(words) == 1
                    internal = stack[-1].internal or anonymous
                    path = stack[-1].path + ('' if anonymous else ''.join(words[1:]) + '::')
                    stack.append(Scope('ns', internal, named=not internal, path=path))
                elif words[:2] == ['extern', '""']:
                    stack.append(Scope('ns', stack[-1].internal, path=stack[-1].path))
                else:
                    statement(stmt, True)
                    is_enum = words[:1] == ['enum'] and words[1:2] != ['class'] and words[1:2] != ['struct'] \
                        or words[:2] in (['typedef', 'enum'], ['static', 'enum'])
                    type_body = any(w in ('struct', 'class', 'union', 'enum') for w in words[:3])
                    stack.append(Scope('enum' if is_enum else 'other', stack[-1].internal, type_body,
                                       path=stack[-1].path))
                    if is_enum:
                        enum_names = []
                stmt = []
            else:
                stack.append(Scope('other', stack[-1].internal, path=stack[-1].path))
            i += 1
            continue
        if t == '}':
            closed = Scope('ns', False)
            if len(stack) > 1:
                closed = stack.pop()
                if closed.kind == 'enum' and enum_names is not None:
                    for name_line in enum_names:
                        note(name_line)
                    enum_names = None
            stmt = []
            # A type's body followed by declarators (struct {...} s_x;).
            i += 1
            if closed.type_body and at_namespace_scope() and i < len(toks) and toks[i][0] != ';':
                tail = []
                while i < len(toks) and toks[i][0] not in ';{}':
                    tail.append(toks[i])
                    i += 1
                if tail and (stack[-1].internal or any(w == 'static' for w, _ in tail)):
                    note(declared_name(tail))
            continue
        if stack[-1].kind == 'enum' and len(stack) > 1 and all(s.kind == 'ns' for s in stack[:-1]):
            prev = toks[i - 1][0] if i else ''
            if IDENT.fullmatch(t) and prev in ('{', ','):
                enum_names.append((t, line))
            i += 1
            continue
        if at_namespace_scope():
            if t == ';':
                statement(stmt, False)
                stmt = []
            else:
                stmt.append((t, line))
        i += 1
    return names, usings, macros, used


def check(units):
    """units: [(library, [paths])]. Returns the clash lines."""
    problems = []
    for library, paths in units:
        seen = {}
        macro_seen = {}
        infos = []
        brought = []  # (file, line, namespace, its names) of allowed directives
        for path in paths:
            names, usings, macros, used = file_names(path)
            infos.append((path, macros, used))
            for line, namespace in usings:
                own = module_namespaces(path)
                if namespace in own:
                    brought.append((path, line, namespace, own[namespace]))
                    continue
                problems.append(f'{library}: {rel(path)}:{line}: "using namespace" at namespace scope '
                                'reaches the files after it in its batch')
            for name, line in names.items():
                if name in seen:
                    other, other_line = seen[name]
                    problems.append(f'{library}: "{name}" is defined for its own file by both '
                                    f'{rel(other)}:{other_line} and {rel(path)}:{line}')
                else:
                    seen[name] = (path, line)
            for name, line in macros.items():
                if name in macro_seen:
                    other, other_line = macro_seen[name]
                    problems.append(f'{library}: the macro {name} is left defined by both '
                                    f'{rel(other)}:{other_line} and {rel(path)}:{line}')
                else:
                    macro_seen[name] = (path, line)
        # A directive brings its namespace's names to the files after it:
        # none may be one that another file keeps to itself.
        for path, line, namespace, ns_names in brought:
            for name in sorted(ns_names):
                if name in seen and seen[name][0] != path:
                    other, other_line = seen[name]
                    problems.append(f'{library}: "using namespace {namespace}" at {rel(path)}:{line} '
                                    f'brings "{name}", which {rel(other)}:{other_line} defines '
                                    'for its own file')
        # A macro one file leaves defined rewrites the name in another file.
        for name, (path, line) in macro_seen.items():
            for other, _, used in infos:
                if other != path and name in used:
                    problems.append(f'{library}: the macro {name} left defined by {rel(path)}:{line} '
                                    f'would rewrite {rel(other)}, which uses the name')
                    break
    return problems


_namespaces = {}


def namespace_names(text):
    """{namespace: names declared directly in it} for the named namespaces
    of a header's text."""
    code, _ = split_preprocessor(strip_code(text))
    toks = tokens_of(code)
    found = {}
    stack = []  # (namespace name or None, depth at its brace)
    depth = 0
    stmt = []
    for t, line in toks:
        if t == '{':
            words = [w for w, _ in stmt]
            if len(words) == 2 and words[0] == 'namespace':
                stack.append((words[1], depth))
                found.setdefault(words[1], set())
            elif stack and stack[-1][1] == depth - 1 and stmt:
                name = declared_name(stmt)
                if name:
                    found[stack[-1][0]].add(name[0])
            depth += 1
            stmt = []
        elif t == '}':
            depth -= 1
            if stack and stack[-1][1] == depth:
                stack.pop()
            stmt = []
        elif t == ';':
            words = [w for w, _ in stmt]
            if stack and stack[-1][1] == depth - 1 and words[:2] == ['using', 'namespace']:
                # The names of a namespace it uses come along (resolved by
                # module_namespaces).
                found[stack[-1][0]].add('namespace ' + words[-1])
            elif stack and stack[-1][1] == depth - 1 and stmt:
                name = declared_name(stmt)
                if name:
                    found[stack[-1][0]].add(name[0])
            stmt = []
        else:
            stmt.append((t, line))
    return found


def module_namespaces(path):
    """{namespace: its names} for the namespaces the headers beside <path>
    declare: a module's own internal namespace may be used by each of its
    files."""
    folder = os.path.dirname(path)
    if folder not in _namespaces:
        found = {}
        for name in sorted(os.listdir(folder)):
            if name.endswith('.h'):
                with open(os.path.join(folder, name), encoding='utf-8', errors='replace') as f:
                    for ns, names in namespace_names(f.read()).items():
                        found.setdefault(ns, set()).update(names)
        # using namespace Y inside X: X brings Y's names too.
        for _ in range(len(found)):
            for ns, names in found.items():
                for used in [n[len('namespace '):] for n in names if n.startswith('namespace ')]:
                    names |= found.get(used, set())
        for names in found.values():
            names -= {n for n in names if n.startswith('namespace ')}
        _namespaces[folder] = found
    return _namespaces[folder]


ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def rel(path):
    return os.path.relpath(path, ROOT)


def main(argv):
    units = []
    for listing in argv[1:]:
        with open(listing, encoding='utf-8') as f:
            lines = [l.strip() for l in f if l.strip()]
        if lines:
            units.append((lines[0], lines[1:]))
    problems = check(units)
    for p in problems:
        print(p)
    if problems:
        print(f'check_batch_names: {len(problems)} clash(es) between files compiled in one batch; '
              'rename the file-local names (or #undef the macro at the end of its file)')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
