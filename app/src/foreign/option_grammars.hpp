// The options of a foreign command line whose values have a small grammar of their own.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "config/adjudication.hpp"
#include "config/enums.hpp"
#include "config/openings_config.hpp"
#include "config/sprt_config.hpp"
#include "config/tournament_config.hpp"
#include "error_chain.hpp"
#include "foreign/compat_values.hpp"

namespace vantorelle {

// -pgnout: cutechess-cli's FILE as written ("file=x.pgn" names a file of that name), whose
// modifiers (min, fi) are refused; fastchess's file=FILE with the items we can honour
// (notation=san, append=true, the comment fields when false). A comment field asked for (nodes=true
// and the like) is left out of the move comments with a line in `notices` saying so; pv=true is
// refused.
AppResult<std::filesystem::path> parse_pgnout(const CompatOption& option,
                                              std::vector<std::string>& notices);
// -epdout: cutechess-cli's FILE as written, as for -pgnout; fastchess's file=FILE with
// append=true.
AppResult<std::filesystem::path> parse_epdout(const CompatOption& option);
// -tb: every value a path list; the pieces replace `tb.path`, an earlier `tb.pieces` stays.
AppResult<void> apply_tb(const CompatOption& option, TournamentConfig& config);
// -repeat: cutechess-cli knows only pairs; for fastchess the number is the games per opening.
AppResult<void> apply_repeat(const CompatOption& option, TournamentConfig& config);
AppResult<FormatKind> parse_tournament(const CompatOption& option);
AppResult<VariantKind> parse_variant(const CompatOption& option);
// The key=value options. cutechess-cli requires every key of -draw, -resign (but twosided) and
// -sprt; fastchess gives the keys left out its own defaults (-draw movenumber 0, movecount 1 and
// score 0; -resign movecount 1 and score 0).
AppResult<DrawAdjudication> parse_draw(const CompatOption& option);
AppResult<ResignAdjudication> parse_resign(const CompatOption& option);
AppResult<SprtConfig> parse_sprt(const CompatOption& option);
AppResult<OpeningsConfig> parse_openings(const CompatOption& option);

}  // namespace vantorelle
