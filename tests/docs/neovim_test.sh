#!/usr/bin/env bash
# The Neovim configuration of docs/editors.md, exactly as the document has
# it (the lua block of its Neovim section), in a headless Neovim with the
# built kestrel-lsp: Kestrel files of every kind get the filetype, one
# server attaches to them all, K shows the hover of a name, gd jumps to its
# definition, and a program with a fault gets its diagnostic.
#
#   neovim_test.sh BIN_DIR SOURCE_DIR
#
# Exit status 77 (a skipped test) when nvim is not installed.
set -euo pipefail
bin=$1
source=$2
if ! command -v nvim > /dev/null; then
  echo "nvim is not installed: skipped"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

awk '/^## / { section = ($0 == "## Neovim") }
     section && !block && /^```lua$/ { block = 1; next }
     block && /^```$/ { exit }
     block' "$source/docs/editors.md" > "$work/init.lua"
if [ ! -s "$work/init.lua" ]; then
  echo "docs/editors.md: no lua block in the Neovim section"
  exit 1
fi

cp "$source/examples/funcs.bas" "$source/lib/volmar.lib" "$work/"
printf 'LIBRARY VOLMAR.LIB\nFUNCTION NONE MAIN\nBEGIN\n  PRINT ( SPEED )\nENDFUNCTION\n' > "$work/broken.bas"

cat > "$work/check.lua" <<'LUA'
local failures = {}
local function check(ok, what)
  if not ok then table.insert(failures, what) end
  return ok
end
local function wait(condition) return vim.wait(20000, condition, 20) end
local function all_clients()
  return (vim.lsp.get_clients or vim.lsp.get_active_clients)()
end
-- The configuration's on_attach has run for the current buffer.
local function has_k_mapping()
  local map = vim.fn.maparg('K', 'n', false, true)
  return map.buffer == 1
end
-- The text of the floating window, if one is open.
local function float_text()
  for _, win in ipairs(vim.api.nvim_list_wins()) do
    if vim.api.nvim_win_get_config(win).relative ~= '' then
      return table.concat(vim.api.nvim_buf_get_lines(vim.api.nvim_win_get_buf(win), 0, -1, false), '\n')
    end
  end
end

-- The current buffer is a Kestrel buffer with the server attached.
local function attached(name)
  return check(vim.bo.filetype == 'kestrel', name .. ': filetype "' .. vim.bo.filetype .. '"') and
         check(wait(has_k_mapping), name .. ': no server attached (no K mapping)')
end

-- funcs.bas: K and gd on the call of GCD.
if attached('funcs.bas') then
  vim.fn.search('\\<GCD (')
  local call_line = vim.fn.line('.')
  vim.api.nvim_feedkeys('K', 'x', false)
  local shown = wait(function() return float_text() ~= nil end) and float_text() or ''
  check(shown:find('GCD', 1, true) and shown:find("greatest common divisor by Euclid's rule", 1, true),
        'K on GCD: no hover with its declaration and comment, got: ' .. shown)
  vim.fn.cursor(call_line, 1)
  vim.fn.search('\\<GCD (')
  vim.api.nvim_feedkeys('gd', 'x', false)
  check(wait(function() return vim.fn.getline('.') == 'FUNCTION WORD GCD' end),
        'gd on GCD: the cursor is on "' .. vim.fn.getline('.') .. '"')
end

-- Library and include files, in either case, are Kestrel too.
for _, name in ipairs({ 'volmar.lib', 'VOICE.INC', 'more.inc', 'OLD.BAS' }) do
  vim.cmd('edit ' .. name)
  attached(name)
end

-- broken.bas: the diagnostic of its unknown name, on its line.
vim.cmd('edit broken.bas')
local buffer = vim.api.nvim_get_current_buf()
if attached('broken.bas') and
   check(wait(function() return #vim.diagnostic.get(buffer) > 0 end), 'broken.bas: no diagnostic') then
  local d = vim.diagnostic.get(buffer)[1]
  check(d.lnum == 3 and d.severity == vim.diagnostic.severity.ERROR,
        'broken.bas: diagnostic on line ' .. (d.lnum + 1) .. ': ' .. d.message)
end

check(#all_clients() == 1, 'servers running: ' .. #all_clients() .. ', expected one')

if #failures > 0 then
  io.stderr:write(table.concat(failures, '\n') .. '\n')
  vim.cmd('cquit 1')
end
io.stdout:write('Neovim ' .. tostring(vim.version().major) .. '.' .. tostring(vim.version().minor) ..
                ': every check of the configuration passed\n')
vim.cmd('qall!')
LUA

cd "$work"
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state \
       XDG_CACHE_HOME=$work/cache PATH="$bin:$PATH" VOLMAR_LIBDIR="$source/lib/"
status=0
timeout 120 nvim --headless -n -i NONE -u init.lua -c 'luafile check.lua' funcs.bas < /dev/null || status=$?
if [ "$status" -ne 0 ]; then
  echo "nvim with the configuration of docs/editors.md failed (status $status)"
  [ -f cache/nvim/lsp.log ] && tail -n 20 cache/nvim/lsp.log
  exit 1
fi
