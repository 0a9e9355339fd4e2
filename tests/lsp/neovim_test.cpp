// A real client: Neovim's built-in LSP client, headless, against vxlsp.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "lsp/lsp_support.h"
#include "support/shell.h"

using lsptest::json;

namespace {

// Runs in Neovim; writes what the client made of each answer to result.json and quits.
// vim.lsp.start_client and buf_attach_client are what vim.lsp.start (0.8) is made of, so the
// script runs on 0.7 as well.
const char* const script = R"LUA(
local ws, server = vim.env.VXWS, vim.env.VXLSP
local out = {}
local function finish()
  local f = io.open(ws .. '/result.json', 'w')
  f:write(vim.fn.json_encode(out))
  f:close()
  vim.cmd('qa!')
end
local ok, err = pcall(function()
  vim.cmd('edit ' .. ws .. '/main.c')
  local main = vim.api.nvim_get_current_buf()
  local ready = false
  local id = vim.lsp.start_client({
    name = 'vxlsp', cmd = { server, 'REF.QZ' }, root_dir = ws,
    on_init = function() ready = true end,
  })
  vim.lsp.buf_attach_client(main, id)
  out.initialized = vim.wait(10000, function() return ready end, 10)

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

  -- Diagnostics: the source of the library, with a broken reference.
  vim.cmd('edit ' .. ws .. '/ref.c')
  local ref = vim.api.nvim_get_current_buf()
  vim.lsp.buf_attach_client(ref, id)
  vim.wait(10000, function() return #vim.diagnostic.get(ref) > 0 end, 10)
  out.diagnostics = {}
  for _, d in ipairs(vim.diagnostic.get(ref)) do
    table.insert(out.diagnostics, { line = d.lnum, col = d.col, message = d.message })
  end
end)
if not ok then out.error = tostring(err) end
finish()
)LUA";

TEST(Neovim, HoverDefinitionCompletionAndDiagnostics) {
    if (std::system("command -v nvim >/dev/null 2>&1") != 0) GTEST_SKIP() << "nvim is not installed (Debian package neovim)";
    lsptest::Workspace ws;
    ws.write("ref.c",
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
    int status = -1;
    ws.vxbuild({"-a", "REF.QZ", "-u", "-s", "ref.c"}, &status);
    ASSERT_EQ(status, 0);
    // Every file Neovim keeps (log, shada, state) stays in the workspace.
    const std::string q = vxtest::shellQuote(ws.path());
    std::string cmd = "cd " + q + " && env HOME=" + q + " XDG_CONFIG_HOME=" + q + " XDG_DATA_HOME=" + q +
                      " XDG_STATE_HOME=" + q + " XDG_CACHE_HOME=" + q + " VXWS=" + q +
                      " VXLSP=" + vxtest::shellQuote(VXLSP_PATH) +
                      " timeout 120 nvim --headless --clean -n -i NONE -c 'luafile test.lua' </dev/null >nvim.out 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << ws.read("nvim.out");
    json r = json::parse(ws.read("result.json"), nullptr, false);
    ASSERT_TRUE(r.is_object()) << ws.read("nvim.out");
    ASSERT_FALSE(r.contains("error")) << r["error"];
    EXPECT_TRUE(r["initialized"].get<bool>());

    std::string hover;
    for (const auto& line : r["hover"]) hover += line.get<std::string>() + "\n";
    EXPECT_NE(hover.find("▄▄▄ puts ▄▄▄"), std::string::npos) << hover;
    EXPECT_NE(hover.find("int puts(const char *s);"), std::string::npos) << hover;

    EXPECT_EQ(r["completion"], json({"putline", "puts"}));

    EXPECT_EQ(r["definition"]["file"], ws.path() + "/ref.c");
    EXPECT_EQ(r["definition"]["line"], 6);

    ASSERT_EQ(r["diagnostics"].size(), 1u) << r["diagnostics"];
    EXPECT_EQ(r["diagnostics"][0]["line"], 2);
    EXPECT_EQ(r["diagnostics"][0]["col"], 35);
    EXPECT_EQ(r["diagnostics"][0]["message"], "Ссылка на неизвестное слово nowhere");
}

}  // namespace
