// A real client: Neovim's built-in LSP client, headless, against vxlsp.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "lsp/lsp_support.h"
#include "support/readme.h"
#include "support/shell.h"

using lsptest::json;

namespace {

// Runs in Neovim after the README's init.lua: opening main.c starts the server through it;
// writes what the client made of each answer to result.json and quits.
const char* const script = R"LUA(
local ws = vim.env.VXWS
local out = {}
local function finish()
  local f = io.open(ws .. '/result.json', 'w')
  f:write(vim.fn.json_encode(out))
  f:close()
  vim.cmd('qa!')
end
local function clients()
  return (vim.lsp.get_clients or vim.lsp.get_active_clients)()
end
local ok, err = pcall(function()
  vim.cmd('edit ' .. ws .. '/main.c')
  local main = vim.api.nvim_get_current_buf()
  local client
  out.initialized = vim.wait(10000, function()
    client = clients()[1]
    return client ~= nil and client.initialized == true
  end, 10)
  local id = client.id

  -- Hover: the floating window the client opens holds the description.
  vim.api.nvim_win_set_cursor(0, { 2, 6 })
  vim.lsp.buf.hover()
  local float
  vim.wait(10000, function()
    for _, w in ipairs(vim.api.nvim_list_wins()) do
      if vim.api.nvim_win_get_config(w).relative ~= '' then float = w return true end
    end
    return false
  end, 10)
  if float then
    out.hover = vim.api.nvim_buf_get_lines(vim.api.nvim_win_get_buf(float), 0, -1, false)
    vim.api.nvim_win_close(float, true)
  end

  -- Completion: the items as the client turns them into complete-items.
  vim.api.nvim_win_set_cursor(0, { 3, 7 })
  local answers = vim.lsp.buf_request_sync(main, 'textDocument/completion',
    vim.lsp.util.make_position_params(), 10000)
  local result = answers and answers[id] and answers[id].result
  out.completion = {}
  for _, item in ipairs(vim.lsp.util.text_document_completion_list_to_complete_items(result or {}, 'put')) do
    table.insert(out.completion, item.word)
  end

  -- Definition: the client jumps to the declaration line.
  vim.api.nvim_win_set_cursor(0, { 2, 6 })
  vim.lsp.buf.definition()
  vim.wait(10000, function() return vim.api.nvim_buf_get_name(0) ~= vim.api.nvim_buf_get_name(main) end, 10)
  out.definition = { file = vim.api.nvim_buf_get_name(0), line = vim.api.nvim_win_get_cursor(0)[1] }

  -- Diagnostics: the source of the library, with a broken reference, from the same server.
  vim.cmd('edit ' .. ws .. '/ref/ref.c')
  local ref = vim.api.nvim_get_current_buf()
  out.clients = #clients()
  vim.wait(10000, function() return #vim.diagnostic.get(ref) > 0 end, 10)
  out.diagnostics = {}
  for _, d in ipairs(vim.diagnostic.get(ref)) do
    table.insert(out.diagnostics, { line = d.lnum, col = d.col, message = d.message })
  end
end)
if not ok then out.error = tostring(err) end
finish()
)LUA";

// One headless Neovim run does all the client work and leaves its answers in result.json. The
// checks start only after that process has ended, so a failure here concerns recorded data, never
// a live server.
TEST(Neovim, HoverDefinitionCompletionAndDiagnostics) {
    if (std::system("command -v nvim >/dev/null 2>&1") != 0) GTEST_SKIP() << "nvim is not installed (Debian package neovim)";
    lsptest::Workspace ws;
    // The positions checked below are counted in this text, so shifting a line or a column of it
    // changes the expected numbers.
    ws.write("ref/ref.c",
             "/* <!-- ~putline~\n"
             "   int putline(const char *text);\n"
             "   Writes text and a line end; see @nowhere@.\n"
             "   <!-- #putline# */\n"
             "\n"
             "/* <!-- ~puts~\n"
             "   int puts(const char *s);\n"
             "   <!-- #puts# */\n");
    ws.write("main.c", "int main(void) {\n    puts(\"hi\");\n    put\n}\n");
    ws.write("test.lua", script);
    // The README's blocks for 0.7 and for 0.8 and later; the one for the installed Neovim runs.
    ws.write("init-0.7.lua", vxtest::readmeBlocks("lua", "vim.lsp.start_client("));
    ws.write("init-0.8.lua", vxtest::readmeBlocks("lua", "vim.lsp.start({"));
    // Both blocks must have text, though only one of them is loaded by the Neovim at hand.
    ASSERT_NE(ws.read("init-0.7.lua"), "");
    ASSERT_NE(ws.read("init-0.8.lua"), "");
    int status = -1;
    ws.vxbuild({"-a", "ref/c.qz", "-u", "-s", "ref/ref.c"}, &status);
    ASSERT_EQ(status, 0);
    std::filesystem::create_directories(ws.path() + "/bin");
    // The link gives the built server the plain name vxlsp, and its directory goes first on the
    // PATH, ahead of any installed one.
    std::filesystem::create_symlink(VXLSP_PATH, ws.path() + "/bin/vxlsp");
    // The workspace is the home (~/ref/c.qz) and holds every file Neovim keeps (log, shada,
    // state); vxlsp is found on the PATH, as the README's command line names it.
    const std::string q = vxtest::shellQuote(ws.path());
    // The -c commands run in order: the configuration must be loaded before test.lua opens main.c.
    // vim.lsp.start is nil before 0.8, which picks the older block. The script has five waits of
    // at most 10 s, 50 s together, so a silent server is normally reported by the checks before
    // the 120 s limit.
    std::string cmd = "cd " + q + " && env HOME=" + q + " XDG_CONFIG_HOME=" + q + " XDG_DATA_HOME=" + q +
                      " XDG_STATE_HOME=" + q + " XDG_CACHE_HOME=" + q + " VXWS=" + q + " PATH=" + q +
                      "/bin:\"$PATH\" timeout 120 nvim --headless --clean -n -i NONE"
                      " -c \"lua dofile(vim.lsp.start and 'init-0.8.lua' or 'init-0.7.lua')\""
                      " -c 'luafile test.lua' </dev/null >nvim.out 2>&1";
    // Zero means only that Neovim quit by itself; an error raised in the script is caught there
    // and still ends in a normal quit.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << ws.read("nvim.out");
    // With exceptions off, missing or cut-off JSON becomes a discarded value, which the object
    // check turns into a failure showing Neovim's output.
    json r = json::parse(ws.read("result.json"), nullptr, false);
    ASSERT_TRUE(r.is_object()) << ws.read("nvim.out");
    // The script stops at its first error, leaving later fields unset, so this comes before they
    // are read. Without a client, for example, client.id raises one.
    ASSERT_FALSE(r.contains("error")) << r["error"];
    EXPECT_TRUE(r["initialized"].get<bool>());

    // If no floating window opened, the field is null, the loop runs zero times and the searches
    // fail on an empty string.
    std::string hover;
    for (const auto& line : r["hover"]) hover += line.get<std::string>() + "\n";
    EXPECT_NE(hover.find("▄▄▄ puts ▄▄▄"), std::string::npos) << hover;
    EXPECT_NE(hover.find("int puts(const char *s);"), std::string::npos) << hover;

    EXPECT_EQ(r["completion"], json({"putline", "puts"}));

    // Without a jump the script's wait runs out and the name recorded is still that of main.c.
    EXPECT_EQ(r["definition"]["file"], ws.path() + "/ref/ref.c");
    // Counted from 1: the line with ~puts~ is the sixth of ref.c.
    EXPECT_EQ(r["definition"]["line"], 6);

    // Counted after ref.c was opened as well, so a second server started for it would show.
    EXPECT_EQ(r["clients"], 1);
    ASSERT_EQ(r["diagnostics"].size(), 1u) << r["diagnostics"];
    // Unlike the cursor line above, diagnostic lines count from 0, so 2 is the third line.
    EXPECT_EQ(r["diagnostics"][0]["line"], 2);
    // Three blanks and the 32 characters up to the reference make 35, the column of the opening @
    // and not of the word.
    EXPECT_EQ(r["diagnostics"][0]["col"], 35);
    EXPECT_EQ(r["diagnostics"][0]["message"], "Ссылка на неизвестное слово nowhere");
}

}  // namespace
