#!/usr/bin/env python3
"""Writes the C++ model classes from schema/models/models.json.

usage: gen_models.py SCHEMA OUTDIR | gen_models.py --list SCHEMA

One header and one source per class (grouped for dialogs and the display
records), the factory newWidgetValue/newDialogValue, and the reference-field
table. Output goes to OUTDIR/kestrel/src/models/.

Attributes of a class beyond its fields: "item" (the class answers isItem()).
Of a field: "accessor" (stored privately behind a virtual getter and setter,
so that a subclass can redirect it; the field of a subclass that aliases it
carries "accessor" as well and keeps its own storage), "alias" (stored into
the named field of a base class).
"""
import json
import os
import sys

from schema_io import write_if_changed

SCALAR = {
    'boolean': ('std::optional<bool>', 'r.boolean()'),
    'boolBoxed': ('std::optional<bool>', 'r.boolBoxed()'),
    'zigzag': ('std::optional<int64_t>', 'r.zigzag()'),
    'intBoxed': ('std::optional<int64_t>', 'r.intBoxed()'),
    'varint': ('std::optional<int64_t>', 'static_cast<int64_t>(r.varint())'),
    'float32': ('std::optional<double>', 'r.float32()'),
    'string': ('std::optional<std::u16string>', 'r.string()'),
    'ints': ('std::optional<std::vector<int64_t>>', 'r.ints()'),
    'runs': ('std::optional<std::vector<int64_t>>', 'r.runs()'),
    'floats': ('std::optional<std::vector<double>>', 'r.floats()'),
    'chars': ('std::optional<std::vector<char16_t>>', 'r.chars()'),
    'bytes': ('std::optional<std::vector<uint8_t>>', 'r.bytes()'),
    'color': ('std::shared_ptr<VColor>', 'readColor(r)'),
    'rgb': ('std::shared_ptr<VRGB>', 'readRGB(r)'),
    'rect': ('std::shared_ptr<VRectangle>', 'readRect(r)'),
    'point': ('std::shared_ptr<VPoint>', 'readPoint(r)'),
    'image': ('std::shared_ptr<VImage>', 'readImage(r)'),
    'polys': ('std::optional<std::vector<std::shared_ptr<VDialog>>>', 'readPolys(r)'),
}
LIST_ELEM = {
    'color': ('VColor', 'readColor'), 'rgb': ('VRGB', 'readRGB'),
    'point': ('VPoint', 'readPoint'), 'image': ('VImage', 'readImage'),
}
REF_KINDS = ('ref', 'refs', 'items')

GROUPS = {
    'VDialog': 'dialogs', 'VMessageBox': 'dialogs', 'VColorDialog': 'dialogs',
    'VFileDialog': 'dialogs', 'VDirectoryDialog': 'dialogs',
    'VDisplay': 'display', 'VShellPopups': 'display', 'VWindowShells': 'display',
    # "image" holds the host image cache; the record lives beside it.
    'VImage': 'image_record',
}


def file_of(name):
    return GROUPS.get(name, name[1:].lower())


def ctype(f):
    t = plain_ctype(f)
    # List fields are one pointer wide (kestrel/src/models/optional_list.h).
    prefix = 'std::optional<std::vector<'
    if t.startswith(prefix):
        return 'OptionalList<' + t[len(prefix):-2] + '>'
    return t


def plain_ctype(f):
    k = f['kind']
    if k == 'string' and f.get('plain'):
        return 'std::u16string'
    if k == 'zigzag' and f.get('plain'):
        return 'int64_t'
    if k == 'strings':
        if f.get('absentAsEmpty'):
            return 'std::optional<std::vector<std::u16string>>'
        return 'std::optional<std::vector<std::optional<std::u16string>>>'
    if k in SCALAR:
        return SCALAR[k][0]
    if k in ('object', 'ref'):
        return 'std::shared_ptr<%s>' % f['cls']
    if k in ('objects', 'refs', 'items'):
        return 'std::optional<std::vector<std::shared_ptr<%s>>>' % f['cls']
    if k == 'list':
        return 'std::optional<std::vector<std::shared_ptr<%s>>>' % LIST_ELEM[f['elem']][0]
    raise SystemExit('unknown kind %s' % k)


def read_expr(f, target):
    k = f['kind']
    if k == 'string':
        if f.get('absentAsEmpty'):
            return 'r.string().value_or(std::u16string())'
        return 'r.string()'
    if k == 'strings':
        return 'readStringsAbsentAsEmpty(r)' if f.get('absentAsEmpty') else 'r.strings()'
    if k in SCALAR:
        return SCALAR[k][1]
    if k == 'object':
        return 'r.object<%s>([] { return std::make_shared<%s>(); })' % (f['cls'], f['cls'])
    if k == 'objects':
        return 'readObjects<%s>(r, %s)' % (f['cls'], 'true' if f.get('dropAbsent') else 'false')
    if k == 'list':
        cls, fn = LIST_ELEM[f['elem']]
        return 'readListOf<%s>(r, &%s, %s)' % (cls, fn, 'true' if f.get('dropAbsent') else 'false')
    if k == 'ref':
        return 'ModelReader::of(r).ref<%s>()' % f['cls']
    if k == 'refs':
        return 'ModelReader::of(r).refs<%s>(%s)' % (f['cls'], target)
    if k == 'items':
        return 'ModelReader::of(r).items<%s>(%d, %s)' % (f['cls'], f['itemType'], target)
    raise SystemExit('unknown kind %s' % k)


class Gen:
    def __init__(self, schema):
        self.doc = schema
        self.classes = schema['classes']
        self.by = {c['name']: c for c in self.classes}

    def chain(self, c):
        out = []
        while c is not None:
            out.append(c)
            c = self.by.get(c.get('base'))
        return out

    def is_widget(self, c):
        return c.get('widget', False)

    def base_of(self, c):
        b = c.get('base')
        if b:
            return b
        return 'VWidget' if self.is_widget(c) else 'WireReadable'

    def ops(self, c):
        if self.is_widget(c):
            return ['readWire', 'visitWire', 'copyFrom', 'adoptChildren']
        return c.get('ops', ['readWire', 'visitWire'])

    def own(self, c):
        # Fields that own storage in this class (aliases write into a base's).
        return [f for f in c['fields'] if not f.get('alias') and not f.get('discard')]

    def target(self, c, f):
        """The member a field is stored into and read from; None for an accessor pair."""
        if f.get('accessor'):
            return None
        alias = f.get('alias')
        if alias:
            return alias.split('.')[1]
        return f['name']

    @staticmethod
    def setter(f):
        return 'set' + f['name'][0].upper() + f['name'][1:]

    def header(self, names):
        out = ['// Generated by tools/gen_models.py from schema/models/models.json. Do not edit.',
               '#pragma once', '', '#include "kestrel/src/models/model_base.h"']
        incs = set()
        for n in names:
            c = self.by[n]
            b = c.get('base')
            if b and b in self.by and file_of(b) != file_of(n):
                incs.add(file_of(b))
        for i in sorted(incs):
            out.append('#include "kestrel/src/models/%s.h"' % i)
        out += ['', 'namespace kestrel {', '']
        for n in names:
            out += self.class_decl(self.by[n])
        out += ['}  // namespace kestrel', '']
        return '\n'.join(out)

    def class_decl(self, c):
        n = c['name']
        base = self.base_of(c)
        bases = 'public %s' % base
        if base == 'WireReadable' and 'visitWire' in self.ops(c):
            bases += ', public WireVisitable'
        if 'writeWire' in self.ops(c):
            bases += ', public WireWritable'
        o = ['class %s : %s {' % (n, bases), ' public:']
        if self.is_widget(c):
            # The name travels down to VWidget, so a model is named once.
            o.append('  %s() : %s("%s") {}' % (n, n, c.get('swt', n[1:])))
        else:
            o.append('  %s() = default;' % n)
        ops = self.ops(c)
        o.append('  std::string wireClassName() const override { return "%s"; }' % n)
        o.append('  bool readWire(int64_t tag, WidgetWireReader& r) override;')
        if 'visitWire' in ops:
            o.append('  void visitWire(const WireVisitor& visit) const override;')
        if 'copyFrom' in ops:
            o.append('  void copyFrom(const VWidget& other) override;')
        if 'adoptChildren' in ops:
            o.append('  void adoptChildren(const Adopt& adopt) override;')
            o.append('  void visitReferences(const ReferenceVisitor& visit) const override;')
            o.append('  bool visitReferencesAt(int64_t tag, const ReferenceVisitor& visit) const override;')
            o.append('  void dropReferences() override;')
        if 'writeWire' in ops:
            o.append('  void writeWire(WidgetWireWriter& w) const override;')
        if c.get('item'):
            o.append('  bool isItem() const override { return true; }')
        priv = [f for f in c['fields'] if f.get('accessor')]
        for f in priv:
            t, m = ctype(f), f['name']
            # An alias overrides its base class's pair.
            pre, post = ('', ' override') if f.get('alias') else ('virtual ', '')
            o.append('  %s%s %s() const%s { return %s_; }' % (pre, t, m, post, m))
            o.append('  %svoid %s(%s value)%s { %s_ = std::move(value); }' % (pre, self.setter(f), t, post, m))
        for e in c.get('extra', []):
            o.append('  std::optional<%s> %s;' % ('int64_t' if e['type'] == 'intBoxed' else 'bool', e['name']))
        for f in self.own(c):
            if f.get('accessor'):
                continue
            if f.get('rawBytes'):
                u = f['name'][0].upper() + f['name'][1:]
                o.append('  std::function<std::shared_ptr<WireReadable>()> make%s;' % u)
                o.append('  std::shared_ptr<WireReadable> %s;  // %d' % (f['name'], f['tag']))
                o.append('  OptionalList<uint8_t> %sBytes;  // as received, presence and end byte included' % f['name'])
                continue
            init = ''
            if f.get('plain') and f['kind'] == 'zigzag':
                init = ' = 0'
            o.append('  %s %s%s;  // %d' % (ctype(f), f['name'], init, f['tag']))
        if self.is_widget(c):
            o.append(' protected:')
            o.append('  explicit %s(const char* name) : %s(name) {}' % (n, base))
        if priv:
            o.append(' private:')
            o += ['  %s %s_;' % (ctype(f), f['name']) for f in priv]
        o += ['};', '']
        return o

    def source(self, names):
        out = ['// Generated by tools/gen_models.py from schema/models/models.json. Do not edit.',
               '#include "kestrel/src/models/%s.h"' % file_of(names[0]), '',
               '#include "kestrel/src/models/model_reader.h"', '#include "kestrel/src/models/models.h"', '#include "kestrel/src/models/model_forms.h"', '',
               'namespace kestrel {', '']
        for n in names:
            out += self.class_impl(self.by[n])
        out += ['}  // namespace kestrel', '']
        return '\n'.join(out)

    def store(self, c, f):
        t = self.target(c, f)
        if f.get('rawBytes'):
            # The record's class belongs to the configuration module, which
            # hands its factory to the holder that makes this model.
            return ('{ const size_t at = r.position(); if (!make%(u)s) throw WireUnknownProperty(tag, *this); '
                    '%(n)s = nullptr; %(n)sBytes.reset(); if (r.boolean()) { %(n)s = make%(u)s(); r.fields(*%(n)s); '
                    '%(n)sBytes = r.bytesSince(at); } }') % {'n': t, 'u': t[0].upper() + t[1:]}
        if f.get('discard'):
            return '(void)%s;' % read_expr(f, '{}')
        if t is None:
            return '%s(%s);' % (self.setter(f), read_expr(f, f['name'] + '()'))
        return '%s = %s;' % (t, read_expr(f, t))

    def value_of(self, c, f):
        t = self.target(c, f)
        return f['name'] + '()' if t is None else t

    def visit_order(self, c):
        fs = [f for f in c['fields'] if not f.get('discard')]
        if 'visit' in c:
            byt = {f['tag']: f for f in fs}
            return [byt[t] for t in c['visit']]
        return fs

    def class_impl(self, c):
        n = c['name']
        base = self.base_of(c)
        ops = self.ops(c)
        o = ['bool %s::readWire(int64_t tag, WidgetWireReader& r) {' % n, '  switch (tag) {']
        for f in sorted(c['fields'], key=lambda f: f['tag']):
            o.append('    case %d: %s return true;' % (f['tag'], self.store(c, f)))
        o.append('    default: break;')
        o.append('  }')
        if base == 'WireReadable':
            o.append('  (void)r;')
            o.append('  return false;')
        else:
            o.append('  return %s::readWire(tag, r);' % base)
        o += ['}', '']
        if 'visitWire' in ops:
            o.append('void %s::visitWire(const WireVisitor& visit) const {' % n)
            if base != 'WireReadable':
                o.append('  %s::visitWire(visit);' % base)
            for f in self.visit_order(c):
                o.append('  visit(%d, wireValue(%s));' % (f['tag'], self.value_of(c, f)))
            if not self.visit_order(c) and base == 'WireReadable':
                o.append('  (void)visit;')
            o += ['}', '']
        if 'copyFrom' in ops:
            o.append('void %s::copyFrom(const VWidget& other) {' % n)
            o.append('  %s::copyFrom(other);' % base)
            # An alias is copied by the base that owns it, unless it has storage of its own.
            fs = [f for f in c['fields'] if not f.get('discard') and not (f.get('alias') and not f.get('accessor'))]
            if fs:
                o.append('  const auto* from = dynamic_cast<const %s*>(&other);' % n)
                o.append('  if (from == nullptr) return;')
                for f in fs:
                    t = self.target(c, f)
                    if t is None:
                        o.append('  %s(from->%s());' % (self.setter(f), f['name']))
                    else:
                        o.append('  %s = from->%s;' % (t, t))
            o += ['}', '']
        if 'adoptChildren' in ops:
            o.append('void %s::adoptChildren(const Adopt& adopt) {' % n)
            o.append('  %s::adoptChildren(adopt);' % base)
            fb = {f['name']: f for f in c['fields']}
            for name in c.get('adopt', []):
                f = fb[name]
                t = self.target(c, f)
                if f['kind'] == 'ref':
                    o.append('  adoptOne(%s, adopt);' % t)
                else:
                    o.append('  adoptEach(%s, adopt);' % t)
            if not c.get('adopt'):
                o.append('  (void)adopt;')
            o += ['}', '']
            o.append('void %s::visitReferences(const ReferenceVisitor& visit) const {' % n)
            o.append('  %s::visitReferences(visit);' % base)
            refs = [f for f in c['fields'] if f['kind'] in REF_KINDS and not f.get('alias')]
            for f in refs:
                o.append('  visitRefs(%s, visit);' % f['name'])
            if not refs:
                o.append('  (void)visit;')
            o += ['}', '']
            o.append('bool %s::visitReferencesAt(int64_t tag, const ReferenceVisitor& visit) const {' % n)
            at = [f for f in c['fields'] if f['kind'] in REF_KINDS and not f.get('discard')]
            if at:
                o.append('  switch (tag) {')
                for f in sorted(at, key=lambda f: f['tag']):
                    o.append('    case %d: visitRefs(%s, visit); return true;' % (f['tag'], self.value_of(c, f)))
                o.append('    default: break;')
                o.append('  }')
            o.append('  return %s::visitReferencesAt(tag, visit);' % base)
            o += ['}', '']
            o.append('void %s::dropReferences() {' % n)
            o.append('  %s::dropReferences();' % base)
            for f in refs:
                o.append('  %s = %s;' % (f['name'], 'nullptr' if f['kind'] == 'ref' else 'std::nullopt'))
            o += ['}', '']
        if 'writeWire' in ops:
            o.append('void %s::writeWire(WidgetWireWriter& w) const {' % n)
            for f in sorted(c['fields'], key=lambda f: f['tag']):
                o.append(self.write_field(f))
            o += ['}', '']
        return o

    def files(self):
        files = {}
        for c in self.classes:
            files.setdefault(file_of(c['name']), []).append(c['name'])
        return files

    def outputs(self):
        names = [f + ext for f in self.files() for ext in ('.h', '.cpp')]
        return names + ['models_fwd.h', 'models.h', 'widgets.h', 'widgets.cpp']

    @staticmethod
    def write_field(f):
        n, t, k = f['name'], f['tag'], f['kind']
        if f.get('plain'):
            return '  w.keyInt32(%d, %s);' % (t, n)
        value = {'varint': 'w.varint(static_cast<uint64_t>(*%s));', 'boolean': 'w.boolean(*%s);',
                 'ints': 'w.ints(*%s);', 'string': 'w.string(*%s);'}.get(k, 'w.zigzag(*%s);') % n
        return '  if (%s) {\n    w.key(%d);\n    %s\n  }' % (n, t, value)

    def run(self, outdir):
        d = os.path.join(outdir, 'kestrel', 'src', 'models')
        os.makedirs(d, exist_ok=True)
        files = self.files()
        written = []
        for fname, names in files.items():
            # a base declared in the same file must come first
            names.sort(key=lambda n: len(self.chain(self.by[n])))
            self.write(d, fname + '.h', self.header(names))
            self.write(d, fname + '.cpp', self.source(names))
            written.append(fname)
        self.write(d, 'models_fwd.h', self.fwd())
        self.write(d, 'models.h', '\n'.join(
            ['// Generated by tools/gen_models.py. Do not edit.', '#pragma once', '']
            + ['#include "kestrel/src/models/%s.h"' % f for f in sorted(written)] + ['']))
        self.write(d, 'widgets.h', self.factory_h())
        self.write(d, 'widgets.cpp', self.factory_cpp())

    def fwd(self):
        o = ['// Generated by tools/gen_models.py. Do not edit.', '#pragma once', '', '#include <cstdint>', '',
             'namespace kestrel {', '']
        o += ['class %s;' % c['name'] for c in self.classes]
        refs = sorted(set(f['tag'] for c in self.classes if self.is_widget(c)
                          for f in c['fields'] if f['kind'] in REF_KINDS)
                      | set(self.doc.get('hostReferenceTags', [])))
        o += ['', '// Field numbers whose value is a model or a list of models of the registry.',
              'inline constexpr int64_t kReferenceTags[] = {%s};' % ', '.join(map(str, refs)),
              'inline constexpr int64_t kReferenceTagLimit = %d;' % (max(refs) + 1),
              '', '}  // namespace kestrel', '']
        return '\n'.join(o)

    def factory_h(self):
        return '\n'.join([
            '// Generated by tools/gen_models.py. Do not edit.',
            '// Empty models by SWT class name.', '#pragma once', '', '#include <memory>', '#include <string_view>', '',
            '#include "kestrel/src/models/models.h"', '', 'namespace kestrel {', '', 'class ModelPool;', '',
            '// A new empty model whose widgetName is `name`, or null for a name without a model class.',
            'std::shared_ptr<VWidget> newWidgetValue(std::string_view name);',
            '// What newWidgetValue makes for `name`, looked up once: the maker gives a model',
            '// with its class\'s own widgetName. Null for a name without a model class.',
            'using WidgetMaker = std::shared_ptr<VWidget> (*)();',
            'WidgetMaker widgetMakerOf(std::string_view name);',
            '// The same maker with the model and its count in one block of `pool`.',
            'using PooledWidgetMaker = std::shared_ptr<VWidget> (*)(ModelPool& pool);',
            'PooledWidgetMaker pooledWidgetMakerOf(std::string_view name);',
            '// The dialog model for an SWT dialog class name; a plain VDialog for any other name.',
            'std::shared_ptr<VDialog> newDialogValue(std::string_view name);',
            '// The holder model class for a holder type number, or null.',
            'std::shared_ptr<WireReadable> newHolderValue(int64_t type);',
            '', '}  // namespace kestrel', ''])

    def factory_cpp(self):
        o = ['// Generated by tools/gen_models.py. Do not edit.', '#include "kestrel/src/models/widgets.h"', '',
             '#include <string>', '#include <unordered_map>', '', '#include "kestrel/src/models/model_pool.h"', '',
             'namespace kestrel {', '',
             'namespace {',
             'struct Makers {', '  WidgetMaker plain;', '  PooledWidgetMaker pooled;', '};', '',
             'template <class T>',
             'std::shared_ptr<VWidget> makePooled(ModelPool& pool) {',
             '  return std::allocate_shared<T>(PoolAllocator<T>(pool));', '}', '',
             'const std::unordered_map<std::string_view, Makers>& factories() {',
             '  static const std::unordered_map<std::string_view, Makers> table = {']
        for name, cls in self.doc['factory'].items():
            o.append('      {"%s", {[] { return std::shared_ptr<VWidget>(std::make_shared<%s>()); }, &makePooled<%s>}},'
                     % (name, cls, cls))
        o += ['  };', '  return table;', '}', '}  // namespace', '',
              'WidgetMaker widgetMakerOf(std::string_view name) {',
              '  const auto it = factories().find(name);',
              '  return it == factories().end() ? nullptr : it->second.plain;', '}', '',
              'PooledWidgetMaker pooledWidgetMakerOf(std::string_view name) {',
              '  const auto it = factories().find(name);',
              '  return it == factories().end() ? nullptr : it->second.pooled;', '}', '',
              'std::shared_ptr<VWidget> newWidgetValue(std::string_view name) {',
              '  const WidgetMaker make = widgetMakerOf(name);',
              '  if (make == nullptr) return nullptr;',
              '  auto model = make();', '  if (model->widgetName != name) model->widgetName = std::string(name);',
              '  return model;', '}', '',
              'std::shared_ptr<VDialog> newDialogValue(std::string_view name) {',
              '  std::shared_ptr<VDialog> dialog;']
        first = True
        for name, cls in self.doc['dialogs'].items():
            o.append('  %sif (name == "%s") dialog = std::make_shared<%s>();' % ('' if first else 'else ', name, cls))
            first = False
        o += ['  else dialog = std::make_shared<VDialog>();', '  dialog->swt = u"";', '  dialog->id = 0;',
              '  return dialog;', '}', '',
              'std::shared_ptr<WireReadable> newHolderValue(int64_t type) {', '  switch (type) {']
        for t, cls in self.doc['holders'].items():
            o.append('    case %s: return std::make_shared<%s>();' % (t, cls))
        o += ['    default: return nullptr;', '  }', '}', '', '}  // namespace kestrel', '']
        return '\n'.join(o)

    @staticmethod
    def write(d, name, text):
        write_if_changed(os.path.join(d, name), text)


def main():
    if sys.argv[1] == '--list':
        print(';'.join(Gen(json.load(open(sys.argv[2]))).outputs()))
        return
    schema = json.load(open(sys.argv[1]))
    Gen(schema).run(sys.argv[2])


if __name__ == '__main__':
    main()
