import os
import pathlib

import pytest

REPO = pathlib.Path(__file__).resolve().parents[2]


@pytest.fixture(scope="session")
def font_dir() -> pathlib.Path:
    path = pathlib.Path(os.environ.get("QUARNEL_FONT_DIR", REPO / "build" / "fonts"))
    if not (path / "legacy-regular.ttf").exists():
        pytest.skip(f"generated faces not found in {path} (set QUARNEL_FONT_DIR)")
    return path
