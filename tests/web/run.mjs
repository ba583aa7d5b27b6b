// The page's tests and its edges' in one process: each browser is
// launched once for both.
import "./test_page.mjs";
import "./test_edges.mjs";
