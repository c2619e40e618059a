// The line map of a compile run (module/line_map.h): the code lines' file
// and line, the procedures with their code ranges, parameters and locals,
// and the globals, from the run's result.
#include <algorithm>
#include <vector>

#include "kestrel/compile_result.h"

namespace kestrel {

namespace {

// A type name the program gave wins; otherwise the number maps to the same names kTypeNames lists,
// and an unknown number such as 7 becomes the text "7".
std::string TypeOf(const Definition& d) {
  if (!d.typeName.empty()) return d.typeName;
  switch (d.typeNumber) {
    case 0: return "NONE";
    case 1: return "BYTE";
    case 2: return "WORD";
    case 4: return "LONG";
    case 10: return "STRING";
    case 28: return "FLOAT";
    default: return std::to_string(d.typeNumber);
  }
}

volmar::MapVariable VariableOf(const Definition& d) {
  volmar::MapVariable v;
  v.location = d.address;
  v.type = TypeOf(d);
  v.elements = d.elements;
  v.name = d.name;
  return v;
}

}  // namespace

// Each code line runs from its address to the next line's address. Example: lines at 0, 5 and 12
// with codeSize 20 give [0,5), [5,12) and [12,20).
volmar::LineMap MapOf(const CompileResult& result, const std::string& profile) {
  volmar::LineMap map;
  map.profile = profile;
  map.files = result.sourceFiles;
  map.lines.reserve(result.lines.size());
  // Taking the maximum with the last line's address keeps the last line's range from ending before
  // it starts when codeSize is smaller.
  const int end = std::max(result.codeSize, result.lines.empty() ? 0 : result.lines.back().address);
  for (size_t n = 0; n < result.lines.size(); ++n) {
    const LineOrigin& o = result.lines[n];
    volmar::MapLine l;
    l.start = o.address;
    l.end = n + 1 < result.lines.size() ? result.lines[n + 1].address : end;
    l.file = o.file;
    l.line = o.line;
    map.lines.push_back(l);
  }
  // Procedures with code, by address; each runs to the next one's start.
  std::vector<int> procedures;
  for (size_t i = 0; i < result.definitions.size(); ++i) {
    const Definition& d = result.definitions[i];
    // Only functions whose address lies in [0, end) are mapped; unplaced or out-of-range ones are
    // dropped.
    if (d.kind == DefinitionKind::Function && d.address >= 0 && d.address < end) procedures.push_back(static_cast<int>(i));
  }
  // Each procedure's locals, in the order of the definitions, in one pass.
  std::vector<std::vector<int>> localsOf(result.definitions.size());
  for (size_t i = 0; i < result.definitions.size(); ++i) {
    const Definition& d = result.definitions[i];
    // Locals are grouped under their parent's definition index, which is also the index kept in
    // `procedures`; a local with a parent index out of range is dropped.
    if (d.kind == DefinitionKind::Local && d.parent >= 0 && static_cast<size_t>(d.parent) < localsOf.size())
      localsOf[static_cast<size_t>(d.parent)].push_back(static_cast<int>(i));
  }
  // A stable sort keeps definition order among functions at the same address.
  std::stable_sort(procedures.begin(), procedures.end(), [&](int a, int b) {
    return result.definitions[static_cast<size_t>(a)].address < result.definitions[static_cast<size_t>(b)].address;
  });
  for (size_t k = 0; k < procedures.size(); ++k) {
    const Definition& d = result.definitions[static_cast<size_t>(procedures[k])];
    volmar::MapProcedure p;
    p.start = d.address;
    p.end = k + 1 < procedures.size() ? result.definitions[static_cast<size_t>(procedures[k + 1])].address : end;
    p.file = d.place.file;
    p.line = d.place.line;
    p.type = TypeOf(d);
    p.name = d.name;
    // Parameters hold definition indices, looked up here in the order the definition lists them.
    for (int param : d.parameters) p.parameters.push_back(VariableOf(result.definitions[static_cast<size_t>(param)]));
    for (int local : localsOf[static_cast<size_t>(procedures[k])])
      p.locals.push_back(VariableOf(result.definitions[static_cast<size_t>(local)]));
    map.procedures.push_back(p);
  }
  // Globals are the variables with an address; those without one are left out of the map.
  for (const Definition& d : result.definitions)
    if (d.kind == DefinitionKind::Variable && d.address >= 0) map.globals.push_back(VariableOf(d));
  return map;
}

}  // namespace kestrel
