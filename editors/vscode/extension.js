// The Kestrel extension for Visual Studio Code: the kit's language server
// (kestrel-lsp) for the Kestrel documents, and the debug adapter
// (kestrel-dap) for the "kestrel" debug type.  It needs nothing beyond the
// editor's API and Node's own modules, so that it is installed by copying
// its folder: the language server's client is the small one below, which
// speaks what kestrel-lsp serves (diagnostics, hover, definition,
// references, completion, document symbols, folding) and no more.
'use strict';

const vscode = require('vscode');
const childProcess = require('child_process');

// ---- The language server's connection ---------------------------------------------------

// JSON-RPC over a child's standard input and output, each message framed
// by a Content-Length header (a count of bytes, not of characters).
class Connection {
  constructor(command, args, output) {
    this.output = output;
    this.nextId = 1;
    this.pending = new Map();  // request id -> { resolve, reject }
    this.handlers = new Map(); // notification method -> function(params)
    this.buffer = Buffer.alloc(0);
    this.closed = false;
    this.child = childProcess.spawn(command, args, { stdio: ['pipe', 'pipe', 'pipe'] });
    this.child.stdout.on('data', (chunk) => this.receive(chunk));
    this.child.stderr.on('data', (chunk) => this.output.append(chunk.toString()));
    this.child.stdin.on('error', () => {});  // a server gone is told by 'exit'
    this.child.on('error', (error) => this.close(`${command} could not be started: ${error.message}`));
    this.child.on('exit', (code, signal) => this.close(`${command} ended (${signal || 'exit status ' + code})`));
  }

  close(why) {
    if (this.closed) return;
    this.closed = true;
    this.output.appendLine(why);
    for (const { reject } of this.pending.values()) reject(new Error(why));
    this.pending.clear();
  }

  send(message) {
    if (this.closed) return;
    const body = JSON.stringify(Object.assign({ jsonrpc: '2.0' }, message));
    this.child.stdin.write(`Content-Length: ${Buffer.byteLength(body, 'utf8')}\r\n\r\n${body}`);
  }

  request(method, params, token) {
    if (this.closed) return Promise.reject(new Error('the language server is not running'));
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      this.send({ id, method, params });
      if (token) {
        token.onCancellationRequested(() => {
          if (this.pending.delete(id)) {
            this.send({ method: '$/cancelRequest', params: { id } });
            resolve(null);
          }
        });
      }
    });
  }

  notify(method, params) { this.send({ method, params }); }

  onNotification(method, handler) { this.handlers.set(method, handler); }

  receive(chunk) {
    this.buffer = Buffer.concat([this.buffer, chunk]);
    for (;;) {
      const headerEnd = this.buffer.indexOf('\r\n\r\n');
      if (headerEnd < 0) return;
      const header = this.buffer.slice(0, headerEnd).toString('ascii');
      const length = /Content-Length:\s*(\d+)/i.exec(header);
      if (!length) {  // not a header: skip to the next one
        this.buffer = this.buffer.slice(headerEnd + 4);
        continue;
      }
      const start = headerEnd + 4;
      const end = start + Number(length[1]);
      if (this.buffer.length < end) return;
      const body = this.buffer.slice(start, end).toString('utf8');
      this.buffer = this.buffer.slice(end);
      let message;
      try {
        message = JSON.parse(body);
      } catch (error) {
        this.output.appendLine(`unreadable message from the server: ${body.slice(0, 200)}`);
        continue;
      }
      this.dispatch(message);
    }
  }

  dispatch(message) {
    if (message.method === undefined) {  // a response
      const waiting = this.pending.get(message.id);
      if (!waiting) return;
      this.pending.delete(message.id);
      if (message.error) waiting.reject(new Error(message.error.message));
      else waiting.resolve(message.result);
    } else if (message.id !== undefined) {  // a request of the server's: none is served
      this.send({ id: message.id, error: { code: -32601, message: `${message.method} is not supported` } });
    } else {
      const handler = this.handlers.get(message.method);
      if (handler) handler(message.params);
    }
  }

  // shutdown and exit, as the protocol ends a session; killed if it lingers.
  async stop() {
    if (this.closed) return;
    try {
      await Promise.race([this.request('shutdown', null), new Promise((resolve) => setTimeout(resolve, 2000))]);
      this.notify('exit', null);
    } finally {
      setTimeout(() => { if (!this.closed) this.child.kill(); }, 1000);
    }
  }
}

// ---- The protocol's values and the editor's ---------------------------------------------

const toPosition = (p) => new vscode.Position(p.line, p.character);
const toRange = (r) => new vscode.Range(toPosition(r.start), toPosition(r.end));
const fromPosition = (p) => ({ line: p.line, character: p.character });
const fromRange = (r) => ({ start: fromPosition(r.start), end: fromPosition(r.end) });
const toLocation = (l) => new vscode.Location(vscode.Uri.parse(l.uri), toRange(l.range));
// The protocol's kinds and severities count from 1, the editor's from 0.
const toSymbolKind = (kind) => Math.max(0, (kind || 13) - 1);
const toCompletionKind = (kind) => Math.max(0, (kind || 1) - 1);
const toSeverity = (severity) => Math.max(0, (severity || 1) - 1);

function toMarkdown(contents) {
  if (typeof contents === 'string') return new vscode.MarkdownString(contents);
  if (Array.isArray(contents)) return contents.map(toMarkdown);
  if (contents.kind === 'plaintext') return new vscode.MarkdownString().appendText(contents.value);
  if (contents.language) return new vscode.MarkdownString().appendCodeblock(contents.value, contents.language);
  return new vscode.MarkdownString(contents.value);
}

function toSymbol(s) {
  if (s.location) {  // SymbolInformation
    return new vscode.SymbolInformation(s.name, toSymbolKind(s.kind), s.containerName || '', toLocation(s.location));
  }
  const symbol = new vscode.DocumentSymbol(s.name, s.detail || '', toSymbolKind(s.kind), toRange(s.range),
                                           toRange(s.selectionRange));
  symbol.children = (s.children || []).map(toSymbol);
  return symbol;
}

function toCompletion(item) {
  const c = new vscode.CompletionItem(item.label, toCompletionKind(item.kind));
  c.detail = item.detail;
  if (item.documentation) c.documentation = toMarkdown(item.documentation);
  c.sortText = item.sortText;
  c.filterText = item.filterText;
  if (item.textEdit) {
    c.insertText = item.textEdit.newText;
    c.range = toRange(item.textEdit.range || item.textEdit.replace);
  } else if (item.insertText) {
    c.insertText = item.insertText;
  }
  return c;
}

const foldingKinds = { comment: 'Comment', imports: 'Imports', region: 'Region' };
function toFolding(f) {
  const kind = foldingKinds[f.kind];
  return new vscode.FoldingRange(f.startLine, f.endLine, kind ? vscode.FoldingRangeKind[kind] : undefined);
}

// ---- The language server's client ------------------------------------------------------

const selector = { language: 'kestrel' };
const isKestrel = (document) => document.languageId === 'kestrel';

async function startLanguageServer(context, output) {
  const settings = vscode.workspace.getConfiguration('kestrel');
  const command = settings.get('server.path', 'kestrel-lsp');
  if (!command) return undefined;
  const args = [];
  const log = settings.get('server.log', '');
  if (log) args.push('--log', log);
  const server = new Connection(command, args, output);
  const diagnostics = vscode.languages.createDiagnosticCollection('kestrel');
  context.subscriptions.push(diagnostics);

  server.onNotification('textDocument/publishDiagnostics', (params) => {
    diagnostics.set(vscode.Uri.parse(params.uri), params.diagnostics.map((d) => {
      const diagnostic = new vscode.Diagnostic(toRange(d.range), d.message, toSeverity(d.severity));
      diagnostic.source = d.source;
      return diagnostic;
    }));
  });
  server.onNotification('window/logMessage', (params) => output.appendLine(params.message));

  const folder = vscode.workspace.workspaceFolders && vscode.workspace.workspaceFolders[0];
  await server.request('initialize', {
    processId: process.pid,
    clientInfo: { name: 'Visual Studio Code (kestrel extension)' },
    rootUri: folder ? folder.uri.toString() : null,
    capabilities: {
      textDocument: {
        synchronization: { didSave: true },
        hover: { contentFormat: ['markdown', 'plaintext'] },
        publishDiagnostics: {},
        documentSymbol: { hierarchicalDocumentSymbolSupport: true },
      },
    },
    initializationOptions: { profile: settings.get('server.profile', 'full') },
  });
  server.notify('initialized', {});

  const textDocument = (document) => ({ uri: document.uri.toString() });
  const open = (document) => {
    if (!isKestrel(document)) return;
    server.notify('textDocument/didOpen', {
      textDocument: { uri: document.uri.toString(), languageId: 'kestrel', version: document.version,
                      text: document.getText() },
    });
  };
  vscode.workspace.textDocuments.forEach(open);
  context.subscriptions.push(
    vscode.workspace.onDidOpenTextDocument(open),
    vscode.workspace.onDidChangeTextDocument((e) => {
      if (!isKestrel(e.document) || e.contentChanges.length === 0) return;
      server.notify('textDocument/didChange', {
        textDocument: { uri: e.document.uri.toString(), version: e.document.version },
        contentChanges: e.contentChanges.map((c) => ({ range: fromRange(c.range), text: c.text })),
      });
    }),
    vscode.workspace.onDidSaveTextDocument((document) => {
      if (isKestrel(document)) {
        server.notify('textDocument/didSave', { textDocument: textDocument(document), text: document.getText() });
      }
    }),
    vscode.workspace.onDidCloseTextDocument((document) => {
      if (!isKestrel(document)) return;
      server.notify('textDocument/didClose', { textDocument: textDocument(document) });
      diagnostics.delete(document.uri);
    }),
  );

  // Each question goes to the server as it is; what fails answers nothing.
  const ask = async (method, document, position, token, extra) => {
    try {
      return await server.request(method, Object.assign({ textDocument: textDocument(document),
                                                          position: fromPosition(position) }, extra), token);
    } catch (error) {
      output.appendLine(`${method}: ${error.message}`);
      return null;
    }
  };
  const locations = (result) => (result ? (Array.isArray(result) ? result : [result]).map(toLocation) : null);
  context.subscriptions.push(
    vscode.languages.registerHoverProvider(selector, {
      async provideHover(document, position, token) {
        const h = await ask('textDocument/hover', document, position, token);
        return h ? new vscode.Hover(toMarkdown(h.contents), h.range ? toRange(h.range) : undefined) : null;
      },
    }),
    vscode.languages.registerDefinitionProvider(selector, {
      async provideDefinition(document, position, token) {
        return locations(await ask('textDocument/definition', document, position, token));
      },
    }),
    vscode.languages.registerReferenceProvider(selector, {
      async provideReferences(document, position, context, token) {
        return locations(await ask('textDocument/references', document, position, token,
                                   { context: { includeDeclaration: context.includeDeclaration } }));
      },
    }),
    vscode.languages.registerCompletionItemProvider(selector, {
      async provideCompletionItems(document, position, token) {
        const list = await ask('textDocument/completion', document, position, token);
        if (!list) return null;
        const items = Array.isArray(list) ? list : list.items;
        return new vscode.CompletionList(items.map(toCompletion), !!list.isIncomplete);
      },
    }),
    vscode.languages.registerDocumentSymbolProvider(selector, {
      async provideDocumentSymbols(document, token) {
        try {
          const symbols = await server.request('textDocument/documentSymbol',
                                               { textDocument: textDocument(document) }, token);
          return symbols ? symbols.map(toSymbol) : null;
        } catch (error) {
          return null;
        }
      },
    }),
    vscode.languages.registerFoldingRangeProvider(selector, {
      async provideFoldingRanges(document, context, token) {
        try {
          const ranges = await server.request('textDocument/foldingRange',
                                              { textDocument: textDocument(document) }, token);
          return ranges ? ranges.map(toFolding) : null;
        } catch (error) {
          return null;
        }
      },
    }),
  );
  return server;
}

// ---- The debug adapter ---------------------------------------------------------------

// kestrel-dap from the settings (on the PATH by default): the contribution's
// "runtime" names it too, for an editor that starts it without this code.
const adapterFactory = {
  createDebugAdapterDescriptor() {
    const settings = vscode.workspace.getConfiguration('kestrel');
    const args = [];
    const log = settings.get('adapter.log', '');
    if (log) args.push('--log', log);
    return new vscode.DebugAdapterExecutable(settings.get('adapter.path', 'kestrel-dap') || 'kestrel-dap', args);
  },
};

// F5 without a launch.json: the Kestrel program in the editor, stopped at
// its first line.
const configurationProvider = {
  resolveDebugConfiguration(folder, config) {
    if (!config.type && !config.request && !config.name) {
      const editor = vscode.window.activeTextEditor;
      if (editor && isKestrel(editor.document)) {
        return { type: 'kestrel', request: 'launch', name: 'Debug the current Kestrel program',
                 program: '${file}', stopOnEntry: true };
      }
    }
    if (!config.program) {
      vscode.window.showErrorMessage('A Kestrel debug configuration needs "program": a .bas or .tkn file.');
      return undefined;
    }
    return config;
  },
};

// ---- Activation -----------------------------------------------------------------------

let languageServer;

async function activate(context) {
  const output = vscode.window.createOutputChannel('Kestrel');
  context.subscriptions.push(
    output,
    vscode.debug.registerDebugAdapterDescriptorFactory('kestrel', adapterFactory),
    vscode.debug.registerDebugConfigurationProvider('kestrel', configurationProvider),
  );
  try {
    languageServer = await startLanguageServer(context, output);
  } catch (error) {
    output.appendLine(`the language server did not start: ${error.message}`);
    vscode.window.showWarningMessage(
      `Kestrel: the language server did not start (${error.message}). Is the kit installed (kestrel-lsp)?`);
  }
}

function deactivate() {
  return languageServer ? languageServer.stop() : undefined;
}

module.exports = { activate, deactivate };
