// "Save note as template": one name field, prefilled with the note's title. The note's whole
// text (front matter included, written first) becomes the template; a failure keeps the dialog
// open with the back end's message in a toast.
import { useRef, useState } from 'react';

import { api } from '../api';
import { Button } from '../components/Button';
import { ModalDialog } from '../components/ModalDialog';
import { notify, showError } from '../components/toast';
import { useText } from '../text';

export interface SaveTemplateDialogProps {
  defaultName: string;
  /** The note's full text, its unsaved edit written first. */
  content: () => Promise<string>;
  onClose: () => void;
}

export function SaveTemplateDialog({ defaultName, content, onClose }: SaveTemplateDialogProps) {
  const t = useText();
  const [name, setName] = useState(defaultName);
  const saving = useRef(false);

  const save = async () => {
    const trimmed = name.trim();
    if (trimmed === '' || saving.current) return;
    saving.current = true;
    try {
      await api.writeTemplate(trimmed, await content());
      notify(t('templates.saved'), { description: trimmed });
      onClose();
    } catch (error) {
      showError(error);
    } finally {
      saving.current = false;
    }
  };

  return (
    <ModalDialog open onClose={onClose} label={t('templates.save')}>
      <form
        data-save-template=""
        className="flex w-[400px] max-w-[calc(100vw-32px)] flex-col gap-3 p-5"
        onSubmit={(event) => {
          event.preventDefault();
          void save();
        }}
      >
        <h2 className="text-[15px] font-semibold">{t('templates.save')}</h2>
        <label className="flex flex-col gap-1 text-[12.5px] text-muted">
          {t('templates.name')}
          <input
            data-template-name=""
            value={name}
            placeholder={t('templates.name')}
            spellCheck={false}
            autoComplete="off"
            onChange={(event) => {
              setName(event.target.value);
            }}
            className="h-9 rounded-md border border-border bg-bg px-2.5 text-[13.5px] text-ink outline-none focus:border-muted"
          />
        </label>
        <div className="flex justify-end gap-2">
          <Button variant="ghost" onClick={onClose}>
            {t('common.cancel')}
          </Button>
          <Button type="submit" variant="primary" disabled={name.trim() === ''}>
            {t('common.save')}
          </Button>
        </div>
      </form>
    </ModalDialog>
  );
}
