import os
import pathlib

import pytest

REPO = pathlib.Path(__file__).resolve().parents[2]


@pytest.fixture(scope="session")
def font_dir() -> pathlib.Path:
    path = pathlib.Path(os.environ.get("QUARNEL_FONT_DIR", REPO / "build" / "fonts"))
    if not (path / "legacy-regular.ttf").exists():
        # A run without the faces would pass while testing none of them.
        pytest.fail(f"generated faces not found in {path}: build them with `make install` (they land in "
                    "build/fonts), or point QUARNEL_FONT_DIR at the directory that holds them", pytrace=False)
    return path
