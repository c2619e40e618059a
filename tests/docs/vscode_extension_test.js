// The Visual Studio Code extension of editors/vscode/, as the package
// installs it, run by Node against the built kestrel-lsp: a stand-in for
// the editor's API records what the extension registers, opens a program
// with a fault and one without, and asks what an editor would ask.  The
// diagnostics arrive on the faulty line, hover and definition answer on a
// call, completion and the outline list the program's names, an edit is
// checked again, and the debug type starts kestrel-dap.
//
//   node vscode_extension_test.js EXTENSION_DIR BIN_DIR
// (the kit's library found through VOLMAR_LIBDIR)
'use strict';

const assert = require('assert');
const fs = require('fs');
const Module = require('module');
const os = require('os');
const path = require('path');

const [extensionDir, binDir] = process.argv.slice(2);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kestrel-vscode-'));

// ---- The editor's API, as far as the extension uses it ---------------------------------

class Position { constructor(line, character) { this.line = line; this.character = character; } }
class Range { constructor(start, end) { this.start = start; this.end = end; } }
class Location { constructor(uri, range) { this.uri = uri; this.range = range; } }
class Uri {
  constructor(text) { this.text = text; this.fsPath = decodeURIComponent(text.replace(/^file:\/\//, '')); }
  static parse(text) { return new Uri(text); }
  static file(p) { return new Uri('file://' + p); }
  toString() { return this.text; }
}
class MarkdownString {
  constructor(value = '') { this.value = value; }
  appendText(text) { this.value += text; return this; }
  appendCodeblock(code) { this.value += code; return this; }
}
class Diagnostic { constructor(range, message, severity) { Object.assign(this, { range, message, severity }); } }
class Hover { constructor(contents, range) { Object.assign(this, { contents, range }); } }
class CompletionItem { constructor(label, kind) { Object.assign(this, { label, kind }); } }
class CompletionList { constructor(items, isIncomplete) { Object.assign(this, { items, isIncomplete }); } }
class DocumentSymbol {
  constructor(name, detail, kind, range, selectionRange) {
    Object.assign(this, { name, detail, kind, range, selectionRange, children: [] });
  }
}
class SymbolInformation { constructor(name, kind, container, location) { Object.assign(this, { name, kind, location }); } }
class FoldingRange { constructor(start, end, kind) { Object.assign(this, { start, end, kind }); } }
class DebugAdapterExecutable { constructor(command, args) { Object.assign(this, { command, args }); } }

function emitter() {
  const listeners = [];
  const event = (listener) => { listeners.push(listener); return { dispose() {} }; };
  event.fire = (value) => listeners.forEach((l) => l(value));
  return event;
}

const registered = {};  // what the extension registered, by kind
const diagnostics = new Map();  // uri -> the diagnostics last set
const messages = [];
const events = {
  open: emitter(), change: emitter(), save: emitter(), close: emitter(),
};
const settings = { 'server.path': path.join(binDir, 'kestrel-lsp'), 'server.profile': 'full' };
const register = (kind) => (selector, provider) => {
  registered[kind] = provider;
  return { dispose() {} };
};

const vscode = {
  Position, Range, Location, Uri, MarkdownString, Diagnostic, Hover, CompletionItem, CompletionList,
  DocumentSymbol, SymbolInformation, FoldingRange, DebugAdapterExecutable,
  FoldingRangeKind: { Comment: 1, Imports: 2, Region: 3 },
  workspace: {
    workspaceFolders: [{ uri: Uri.file(work) }],
    textDocuments: [],
    getConfiguration: () => ({ get: (key, fallback) => (key in settings ? settings[key] : fallback) }),
    onDidOpenTextDocument: events.open,
    onDidChangeTextDocument: events.change,
    onDidSaveTextDocument: events.save,
    onDidCloseTextDocument: events.close,
  },
  window: {
    createOutputChannel: () => ({ append() {}, appendLine(line) { messages.push(line); }, dispose() {} }),
    showErrorMessage: (m) => messages.push(m),
    showWarningMessage: (m) => messages.push(m),
    activeTextEditor: undefined,
  },
  languages: {
    createDiagnosticCollection: () => ({
      set: (uri, list) => diagnostics.set(uri.toString(), list),
      delete: (uri) => diagnostics.delete(uri.toString()),
      dispose() {},
    }),
    registerHoverProvider: register('hover'),
    registerDefinitionProvider: register('definition'),
    registerReferenceProvider: register('references'),
    registerCompletionItemProvider: register('completion'),
    registerDocumentSymbolProvider: register('symbols'),
    registerFoldingRangeProvider: register('folding'),
  },
  debug: {
    registerDebugAdapterDescriptorFactory: register('adapter'),
    registerDebugConfigurationProvider: register('configuration'),
  },
};

const load = Module._load;
Module._load = function (request, ...rest) { return request === 'vscode' ? vscode : load.call(this, request, ...rest); };

// A document as the editor holds it.
function document(name, text) {
  const file = path.join(work, name);
  fs.writeFileSync(file, text);
  return { uri: Uri.file(file), languageId: 'kestrel', version: 1, text, getText() { return this.text; } };
}

async function waitFor(what, condition) {
  for (let i = 0; i < 400; ++i) {
    const value = condition();
    if (value) return value;
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
  throw new Error(`timed out waiting for ${what}; the extension said: ${messages.join(' | ')}`);
}

const none = { onCancellationRequested() {} };

async function main() {
  const manifest = JSON.parse(fs.readFileSync(path.join(extensionDir, 'package.json'), 'utf8'));
  assert.deepStrictEqual(manifest.contributes.languages[0].extensions.filter((e) => e === e.toLowerCase()),
                         ['.bas', '.inc', '.lib']);
  // The files it names are in its folder (the grammar through its link), the JSON ones readable.
  for (const file of [manifest.contributes.grammars[0].path, manifest.contributes.languages[0].configuration]) {
    JSON.parse(fs.readFileSync(path.join(extensionDir, file), 'utf8'));
  }
  const debuggerType = manifest.contributes.debuggers[0];
  assert.strictEqual(debuggerType.type, 'kestrel');

  const good = document('good.bas', [
    'LIBRARY VOLMAR.LIB',
    'GLOBAL WORD TOTAL',
    '; Twice its argument.',
    'FUNCTION WORD TWICE',
    'PARAMETER WORD X',
    'BEGIN',
    '  LET ( EXIT_VALUE + ( X X ) )',
    'ENDFUNCTION',
    'FUNCTION NONE MAIN',
    'BEGIN',
    '  LET ( TOTAL TWICE ( 21 ) )',
    'ENDFUNCTION',
    ''].join('\n'));
  const bad = document('bad.bas', 'LIBRARY VOLMAR.LIB\nFUNCTION NONE MAIN\nBEGIN\n  PRINT ( SPEED )\nENDFUNCTION\n');
  vscode.workspace.textDocuments.push(good);

  const context = { subscriptions: [] };
  const extension = require(path.join(extensionDir, manifest.main));
  await extension.activate(context);
  events.open.fire(bad);

  // Diagnostics: none for the good program, one error on the faulty line.
  const badList = await waitFor('the diagnostics of bad.bas', () => diagnostics.get(bad.uri.toString()));
  assert.ok(badList.length > 0 && badList[0].range.start.line === 3 && badList[0].severity === 0,
            `bad.bas: ${JSON.stringify(badList)}`);
  await waitFor('the diagnostics of good.bas', () => diagnostics.get(good.uri.toString()));
  assert.deepStrictEqual(diagnostics.get(good.uri.toString()), []);

  // Hover and definition on the call of TWICE (line 11, column 17).
  const call = new Position(10, 17);
  const hover = await registered.hover.provideHover(good, call, none);
  assert.ok(hover && /TWICE/.test(hover.contents.value) && /Twice its argument/.test(hover.contents.value),
            `hover: ${JSON.stringify(hover)}`);
  const definition = await registered.definition.provideDefinition(good, call, none);
  assert.ok(definition.length === 1 && definition[0].range.start.line === 3 &&
            definition[0].uri.fsPath === good.uri.fsPath, `definition: ${JSON.stringify(definition)}`);
  const references = await registered.references.provideReferences(good, call, { includeDeclaration: true }, none);
  assert.ok(references.length >= 2, `references: ${JSON.stringify(references)}`);

  // Completion in MAIN offers the global and the function; the outline lists them.
  const completion = await registered.completion.provideCompletionItems(good, new Position(10, 8), none);
  const labels = completion.items.map((i) => i.label);
  assert.ok(labels.includes('TOTAL') && labels.includes('TWICE'), `completion: ${labels.slice(0, 20)}`);
  const symbols = await registered.symbols.provideDocumentSymbols(good, none);
  const names = symbols.map((s) => s.name);
  assert.ok(names.includes('TOTAL') && names.includes('TWICE') && names.includes('MAIN'), `outline: ${names}`);
  const folds = await registered.folding.provideFoldingRanges(good, {}, none);
  assert.ok(folds.some((f) => f.start === 3 && f.end >= 6), `folding: ${JSON.stringify(folds)}`);

  // An edit that mends bad.bas (SPEED becomes 7) is checked again.
  bad.version = 2;
  events.change.fire({ document: bad, contentChanges: [{ range: new Range(new Position(3, 10), new Position(3, 15)),
                                                         text: '7' }] });
  await waitFor('bad.bas checked again after the edit', () => diagnostics.get(bad.uri.toString()).length === 0);

  // The debug type: kestrel-dap, and F5 without a launch.json debugs the open program.
  assert.strictEqual(registered.adapter.createDebugAdapterDescriptor({}).command, 'kestrel-dap');
  vscode.window.activeTextEditor = { document: good };
  const config = registered.configuration.resolveDebugConfiguration(undefined, {});
  assert.deepStrictEqual([config.type, config.request, config.program], ['kestrel', 'launch', '${file}']);

  await extension.deactivate();
  console.log('the Visual Studio Code extension works with kestrel-lsp');
}

main().then(() => 0, (error) => {
  console.error(error.stack || String(error));
  return 1;
}).then((status) => {
  fs.rmSync(work, { recursive: true, force: true });
  process.exit(status);
});
