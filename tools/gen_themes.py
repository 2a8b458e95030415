#!/usr/bin/env python3
"""Generates the widget theme records from schema/themes/records.json.

For every record: its class with its plain colours first and then the
other fields, each in declaration order, the builder of its light and dark
defaults, copyWith (for the records whose schema entry lists copyWith
fields), lerp, equality and hash; one header and
one source per record so that no translation unit grows large. The shared
roles (`shared`) get derive(scheme) and their fixed record instead of a
builder; a `seedOnly` record is generated but left out of the composed set. Beside them,
theme_records.{h,cpp} build the whole set and describe every record's fields
as text (for tests and logs).

  gen_themes.py --list SCHEMA          the generated files, one a line
  gen_themes.py SCHEMA BUILD_DIR       writes BUILD_DIR/kestrel/src/theme/records/
"""

import json
import os
import re
import sys
import textwrap

from schema_io import write_if_changed

OUT_SUBDIR = os.path.join("kestrel", "src", "theme", "records")
INCLUDE_DIR = "kestrel/src/theme/records"

# kind: C++ type, interpolation sort
TYPES = {
    "color": ("tk::Color", "colour"),
    "optColor": ("std::optional<tk::Color>", "colour"),
    "textStyle": ("tk::TextStyle", "style"),
    "double": ("double", "pick"),
    "int": ("int64_t", "pick"),
    "bool": ("bool", "pick"),
    "insets": ("tk::EdgeInsets", "pick"),
    "duration": ("Millis", "pick"),
    "curve": ("ThemeCurve", "pick"),
    "textAlign": ("tk::TextAlign", "pick"),
    "mainAxis": ("tk::MainAxisAlignment", "pick"),
    "crossAxis": ("tk::CrossAxisAlignment", "pick"),
    "decoration": ("tk::TextDecoration", "pick"),
    "fontWeight": ("tk::FontWeight", "pick"),
    "text": ("std::string", "pick"),
    "fontFamily": ("std::optional<std::string>", "pick"),
    "offset": ("tk::Offset", "pick"),
    "doubles": ("std::vector<double>", "pick"),
}

IDENT = re.compile(r"^[a-z][A-Za-z0-9]*$")
RECORD = re.compile(r"^[A-Z][A-Za-z0-9]*ThemeExtension$")
SHARED = re.compile(r"^[A-Z][A-Za-z0-9]*$")
FILE = re.compile(r"^[a-z][a-z_]*$")


class SchemaError(Exception):
    pass


def fail(where, message):
    raise SchemaError(f"{where}: {message}")


def load(path):
    try:
        with open(path, encoding="utf-8") as f:
            records = json.load(f)
    except (OSError, json.JSONDecodeError) as e:
        raise SchemaError(f"{path}: {e}")
    if not isinstance(records, list) or not records:
        fail(path, "expected a non-empty list of records")
    seen = set()
    for r in records:
        where = f"{path}: record {r.get('name', '?')}"
        for key in ("name", "family", "file", "fields"):
            if key not in r:
                fail(where, f"missing '{key}'")
        shared = r.get("shared", False)
        if not isinstance(shared, bool):
            fail(where, "shared is true or false")
        if not (SHARED if shared else RECORD).match(r["name"]):
            fail(where, "record names end in ThemeExtension")
        if not FILE.match(r["file"]):
            fail(where, f"bad file name '{r['file']}'")
        if r["name"] in seen:
            fail(where, "record listed twice")
        if not isinstance(r.get("seedOnly", False), bool):
            fail(where, "seedOnly is true or false")
        seen.add(r["name"])
        names = set()
        for let in r.get("lets", []):
            if not IDENT.match(let.get("name", "")) or not let.get("expr"):
                fail(where, f"bad let {let}")
        for f in r["fields"]:
            fwhere = f"{where}, field {f.get('name', '?')}"
            if not IDENT.match(f.get("name", "")):
                fail(fwhere, "field names are lowerCamelCase identifiers")
            if f["name"] in names:
                fail(fwhere, "field listed twice")
            names.add(f["name"])
            if f.get("type") not in TYPES:
                fail(fwhere, f"unknown type '{f.get('type')}'")
            if shared:
                # The shared roles: a colour derived from the scheme, and
                # the value of the fixed record.
                if f["type"] != "color" or set(f) != {"name", "type", "base", "expr"}:
                    fail(fwhere, "a shared role is a colour with base and expr")
                continue
            given = [k for k in ("fixed", "expr", "light") if k in f]
            if len(given) != 1 or (("light" in f) != ("dark" in f)):
                fail(fwhere, "give exactly one of fixed, expr, or light with dark")
        for name in r.get("copyWith", []):
            if name not in names:
                fail(where, f"copyWith names unknown field '{name}'")
            if any("fixed" in f for f in r["fields"] if f["name"] == name):
                fail(where, f"copyWith names fixed field '{name}'")
    return records


def ctype(f):
    return TYPES[f["type"]][0]


def sort_of(f):
    if "fixed" in f:
        return "fixed"
    s = TYPES[f["type"]][1]
    if f["type"] == "optColor":
        return "absent"
    return s if s != "pick" else "chosen"


def fixed_value(f):
    v = f["fixed"]
    if f["type"] == "duration":
        return f"Millis({v})"
    return v


def qualified(expr):
    """A fixed value as written at namespace scope, outside theme_record."""
    return re.sub(r"\b(insets|decoration)\(", r"theme_record::\1(", expr)


def stem(r):
    return r["file"] if r.get("shared") else f"{r['file']}_theme_extension"


def colour_run(r):
    """The plain colours, which lerp gathers into one run and mixes together;
    the class declares them first so that they sit side by side."""
    run = [f["name"] for f in r["fields"] if sort_of(f) == "colour" and f["type"] == "color"]
    return run if len(run) >= 2 else []


def header_name(r):
    return f"{stem(r)}.h"


def source_name(r):
    return f"{stem(r)}.cpp"


def builder_stem(r):
    return r["family"]


BANNER = "// Generated by tools/gen_themes.py from schema/themes/records.json; do not edit.\n"


def gen_header(r):
    n = r["name"]
    fam = builder_stem(r)
    shared = r.get("shared", False)
    if shared:
        out = [BANNER, "#pragma once\n\n#include <memory>\n#include <optional>\n\n",
               '#include "kestrel/src/theme/records/color_scheme.h"\n',
               f'#include "{INCLUDE_DIR}/theme_record_ops.h"\n',
               '#include "toolkit/widgets/theme_extension.h"\n\nnamespace kestrel {\n\n']
    else:
        out = [BANNER, "#pragma once\n\n#include <memory>\n\n",
               f'#include "{INCLUDE_DIR}/theme_record.h"\n\nnamespace kestrel {{\n\n']
    out.append(f"class {n} final : public tk::ThemeExtension {{\n public:\n")
    out.append(f'  static constexpr std::string_view kName = "{n}";\n')
    out.append(f"  static constexpr std::size_t kFieldCount = {len(r['fields'])};\n\n")
    run = colour_run(r)
    for f in sorted(r["fields"], key=lambda f: f["name"] not in run):
        init = f" = {qualified(fixed_value(f))}" if "fixed" in f else f" = {f['base']}" if shared else "{}"
        out.append(f"  {ctype(f)} {f['name']}{init};\n")
    if shared:
        out.append("\n  // Default-constructed it is the fixed record; derive fills it from a scheme.\n")
        out.append(f"  static {n} derive(const ColorScheme& s);\n")
    if r.get("copyWith"):
        out.append("\n  // The fields that copyWith replaces; an absent one keeps the receiver's.\n")
        out.append("  struct Changes {\n")
        for name in r["copyWith"]:
            f = next(x for x in r["fields"] if x["name"] == name)
            t = "std::optional<tk::Color>" if f["type"] == "optColor" else f"std::optional<{ctype(f)}>"
            out.append(f"    {t} {name};\n")
        out.append("  };\n")
        out.append(f"  std::shared_ptr<const {n}> copyWith(const Changes& changes) const;\n")
    out.append(f"\n  // This record itself when other is none.\n")
    out.append(f"  std::shared_ptr<const {n}> lerp(const {n}* other, double t) const;\n")
    out.append(f"  bool operator==(const {n}& other) const;\n")
    out.append("  std::size_t hash() const;\n\n")
    out.append("  tk::ThemeExtensionPtr lerpExtension(const tk::ThemeExtension* other, double t) const override;\n")
    out.append("  bool equalsExtension(const tk::ThemeExtension& other) const override;\n")
    out.append("  std::size_t hashExtension() const override { return hash(); }\n};\n\n")
    if shared:
        out.append("// Derived from the scheme when one is given, else the fixed record.\n")
        out.append(f"std::shared_ptr<const {n}> create{n}(const std::optional<ColorScheme>& scheme = std::nullopt);\n\n")
    else:
        out.append(f"// The family's defaults; light and dark differ only where the dark flag is read.\n")
        out.append(f"std::shared_ptr<const {n}> build{fam}Theme(const ThemeInputs& in, bool dark);\n")
        out.append(f"inline std::shared_ptr<const {n}> get{fam}LightTheme(const ThemeInputs& in) {{ return build{fam}Theme(in, false); }}\n")
        out.append(f"inline std::shared_ptr<const {n}> get{fam}DarkTheme(const ThemeInputs& in) {{ return build{fam}Theme(in, true); }}\n\n")
    out.append("}  // namespace kestrel\n\n")
    out.append(f"template <>\nstruct std::hash<kestrel::{n}> {{\n")
    out.append(f"  std::size_t operator()(const kestrel::{n}& r) const noexcept {{ return r.hash(); }}\n}};\n")
    return "".join(out)


def default_expr(f):
    if "expr" in f:
        return f["expr"]
    return f"dark ? {f['dark']} : {f['light']}"


def gen_source(r):
    n = r["name"]
    fam = builder_stem(r)
    fields = r["fields"]
    out = [BANNER, f'#include "{INCLUDE_DIR}/{header_name(r)}"\n\n#include <typeinfo>\n\n']
    if r.get("shared"):
        out.append(f'#include "{INCLUDE_DIR}/theme_record.h"\n\n')
    out.append("namespace kestrel {\n\nusing namespace theme_record;\n\n")
    if r.get("shared"):
        out.append(gen_derive(r))
    else:
        out.append(gen_builder(r))
    out.append(gen_operations(r))
    return "".join(out)


def gen_derive(r):
    n = r["name"]
    out = [f"{n} {n}::derive(const ColorScheme& s) {{\n"]
    for let in r.get("lets", []):
        out.append(f"  const auto {let['name']} = {let['expr']};\n")
    out.append(f"  {n} r;\n")
    for f in r["fields"]:
        out.append(f"  r.{f['name']} = {f['expr']};\n")
    out.append("  return r;\n}\n\n")
    out.append(f"std::shared_ptr<const {n}> create{n}(const std::optional<ColorScheme>& scheme) {{\n")
    out.append(f"  return std::make_shared<const {n}>(scheme ? {n}::derive(*scheme) : {n}{{}});\n}}\n\n")
    return "".join(out)


def gen_builder(r):
    n = r["name"]
    fam = builder_stem(r)
    fields = r["fields"]
    out = []
    out.append(f"std::shared_ptr<const {n}> build{fam}Theme(const ThemeInputs& in, bool dark) {{\n")
    out.append("  [[maybe_unused]] const ColorScheme& s = in.scheme;\n")
    out.append("  [[maybe_unused]] const ColorSchemeExtension& e = in.extension;\n")
    out.append("  [[maybe_unused]] const TextTheme& t = in.text;\n")
    out.append("  [[maybe_unused]] const bool focus = in.focusIndicators;\n")
    out.append("  (void)dark;\n")
    for let in r.get("lets", []):
        out.append(f"  const auto {let['name']} = {let['expr']};\n")
    out.append(f"  auto r = std::make_shared<{n}>();\n")
    for f in fields:
        if "fixed" in f:
            continue
        out.append(f"  r->{f['name']} = {default_expr(f)};\n")
    out.append("  return r;\n}\n\n")
    return "".join(out)


def wrapped(items):
    """A list of initialisers broken into lines of readable width."""
    return "\n" + textwrap.fill(", ".join(items), 116, initial_indent="      ", subsequent_indent="      ",
                                 break_on_hyphens=False) + "\n  "


def gen_operations(r):
    n = r["name"]
    fields = r["fields"]
    out = []
    # copyWith
    if r.get("copyWith"):
        out.append(f"std::shared_ptr<const {n}> {n}::copyWith(const Changes& changes) const {{\n")
        out.append(f"  auto r = std::make_shared<{n}>(*this);\n")
        for name in r["copyWith"]:
            out.append(f"  if (changes.{name}) r->{name} = *changes.{name};\n")
        out.append("  return r;\n}\n\n")
    # lerp
    out.append(f"std::shared_ptr<const {n}> {n}::lerp(const {n}* other, double t) const {{\n")
    out.append(f"  if (other == nullptr) return std::static_pointer_cast<const {n}>(shared_from_this());\n")
    # Start from this record: fixed fields hold the same value on both sides,
    # so only colours, styles and chosen fields are written.
    out.append(f"  auto r = std::make_shared<{n}>(*this);\n")
    if all(sort_of(f) == "fixed" for f in fields):
        out.append("  (void)t;\n")
    chosen = [f["name"] for f in fields if sort_of(f) == "chosen"]
    if any(sort_of(f) in ("colour", "absent") for f in fields):
        out.append("  const ColorMix mix(t);\n")
    run = colour_run(r)
    if run:
        out.append(f"  const tk::Color from[] = {{{wrapped(run)}}};\n")
        out.append(f"  const tk::Color to[] = {{{wrapped([f'other->{fn}' for fn in run])}}};\n")
        out.append("  tk::Color mixed[std::size(from)];\n")
        out.append("  mix.run(from, to, mixed);\n")
        for i, fn in enumerate(run):
            out.append(f"  r->{fn} = mixed[{i}];\n")
    for f in fields:
        fn = f["name"]
        if sort_of(f) in ("colour", "absent") and fn not in run:
            out.append(f"  r->{fn} = mix({fn}, other->{fn});\n")
        elif sort_of(f) == "style":
            out.append(f"  tk::lerpTextStyleInPlace(r->{fn}, other->{fn}, t);\n")
    if chosen:
        out.append("  if (!(t < 0.5)) {\n")
        for fn in chosen:
            out.append(f"    r->{fn} = other->{fn};\n")
        out.append("  }\n")
    out.append("  return r;\n}\n\n")
    out.append(f"tk::ThemeExtensionPtr {n}::lerpExtension(const tk::ThemeExtension* other, double t) const {{\n")
    out.append(f"  // A record of another family is no partner: this record stays.\n")
    out.append(f"  return lerp(other != nullptr && typeid(*other) == typeid({n}) ? static_cast<const {n}*>(other) : nullptr, t);\n}}\n\n")
    # equality
    out.append(f"bool {n}::operator==(const {n}& other) const {{\n")
    out.append("  if (this == &other) return true;\n  return ")
    out.append(" &&\n         ".join(f"{f['name']} == other.{f['name']}" for f in fields))
    out.append(";\n}\n\n")
    out.append(f"bool {n}::equalsExtension(const tk::ThemeExtension& other) const {{\n")
    out.append(f"  return typeid(other) == typeid({n}) && *this == static_cast<const {n}&>(other);\n}}\n\n")
    # hash
    out.append(f"std::size_t {n}::hash() const {{\n  Hasher h(kName);\n")
    for f in fields:
        out.append(f"  h.add(hashOf({f['name']}));\n")
    out.append("  return h.finish();\n}\n\n")
    out.append("}  // namespace kestrel\n")
    return "".join(out)


def composed(records):
    """The records of every composed theme, in theme order; a seedOnly record
    is carried only by the seed themes, which place it themselves."""
    return [r for r in records if not r.get("seedOnly")]


def gen_all_header(records):
    out = [BANNER, "#pragma once\n\n#include <string>\n#include <string_view>\n#include <vector>\n\n"]
    for r in records:
        out.append(f'#include "{INCLUDE_DIR}/{header_name(r)}"\n')
    out.append("\nnamespace kestrel {\n\n")
    out.append(f"inline constexpr std::size_t kThemeRecordCount = {len(composed(records))};\n\n")
    out.append("// The shared roles of the inputs, then every family's defaults, in theme order.\n")
    out.append("std::vector<tk::ThemeExtensionPtr> buildThemeRecordList(const ThemeInputs& in, bool dark);\n")
    out.append("tk::ThemeExtensions buildThemeRecords(const ThemeInputs& in, bool dark);\n\n")
    out.append("// One field of a record as text: its name, how lerp treats it (colour,\n")
    out.append("// style, absent, fixed, chosen), its value and, for fixed fields, the value\n")
    out.append("// the schema fixes.\n")
    out.append("struct ThemeFieldText {\n  std::string name;\n  std::string sort;\n  std::string value;\n  std::string fixed;\n};\n")
    out.append("std::string_view themeRecordName(const tk::ThemeExtension& record);\n")
    out.append("std::vector<ThemeFieldText> describeThemeRecord(const tk::ThemeExtension& record);\n\n")
    out.append("}  // namespace kestrel\n")
    return "".join(out)


def cpp_string(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def gen_all_source(records):
    out = [BANNER, f'#include "{INCLUDE_DIR}/theme_records.h"\n\n']
    out.append(f'#include "{INCLUDE_DIR}/theme_record_text.h"\n\nnamespace kestrel {{\n\n')
    out.append("std::vector<tk::ThemeExtensionPtr> buildThemeRecordList(const ThemeInputs& in, bool dark) {\n")
    out.append("  return {\n")
    out.append(",\n".join(f"      std::make_shared<const {r['name']}>(in.extension)" if r.get("shared")
                          else f"      build{builder_stem(r)}Theme(in, dark)" for r in composed(records)))
    out.append("};\n}\n\n")
    out.append("tk::ThemeExtensions buildThemeRecords(const ThemeInputs& in, bool dark) {\n")
    out.append("  return tk::ThemeExtensions(buildThemeRecordList(in, dark));\n}\n\n")
    out.append("std::string_view themeRecordName(const tk::ThemeExtension& record) {\n")
    for r in records:
        out.append(f"  if (dynamic_cast<const {r['name']}*>(&record)) return {r['name']}::kName;\n")
    out.append('  return {};\n}\n\n')
    out.append("std::vector<ThemeFieldText> describeThemeRecord(const tk::ThemeExtension& record) {\n")
    for r in records:
        n = r["name"]
        out.append(f"  if (const auto* r = dynamic_cast<const {n}*>(&record)) {{\n    return {{\n")
        rows = []
        for f in r["fields"]:
            fixed = cpp_string(fixed_value(f)) if "fixed" in f else "\"\""
            rows.append(f'        {{"{f["name"]}", "{sort_of(f)}", theme_record::toText(r->{f["name"]}), {fixed}}}')
        out.append(",\n".join(rows))
        out.append("};\n  }\n")
    out.append("  return {};\n}\n\n}  // namespace kestrel\n")
    return "".join(out)


def outputs(records):
    files = []
    for r in records:
        files += [header_name(r), source_name(r)]
    return files + ["theme_records.h", "theme_records.cpp"]



def main(argv):
    try:
        if len(argv) == 3 and argv[1] == "--list":
            for name in outputs(load(argv[2])):
                print(name)
            return 0
        if len(argv) != 3:
            print(__doc__, file=sys.stderr)
            return 2
        records = load(argv[1])
        out_dir = os.path.join(argv[2], OUT_SUBDIR)
        os.makedirs(out_dir, exist_ok=True)
        for r in records:
            write_if_changed(os.path.join(out_dir, header_name(r)), gen_header(r))
            write_if_changed(os.path.join(out_dir, source_name(r)), gen_source(r))
        write_if_changed(os.path.join(out_dir, "theme_records.h"), gen_all_header(records))
        write_if_changed(os.path.join(out_dir, "theme_records.cpp"), gen_all_source(records))
        return 0
    except SchemaError as e:
        print(f"gen_themes: {e}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
